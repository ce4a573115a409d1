target_sources(RmxDB PRIVATE DateEdit.cpp DateEdit.h KDBCtrls.cpp KDBCtrls.h KDBCtrlCreator.cpp KDBCtrlCreator.h)
target_link_libraries(RmxDB PUBLIC vkrvcl vkrbde)
target_sources(WexlanComp PRIVATE GradBtn.cpp GradBtn.h SmartEdit.cpp SmartEdit.h SmartComb.cpp SmartComb.h LabelEdit.cpp LabelEdit.h CodeComboBox.cpp CodeComboBox.h DBNavigatorPlus.cpp DBNavigatorPlus.h)
target_link_libraries(WexlanComp PUBLIC vkrvcl vkrbde)
