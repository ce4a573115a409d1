target_sources(RmxDB PRIVATE DateEdit.cpp DateEdit.h KDBCtrls.h KDBCtrlBig5.h KDBCtrlBase.cpp KDBCtrlBase.h KDBCtrlPanel.cpp KDBCtrlPanel.h KDBCtrlEdit.cpp KDBCtrlEdit.h KDBCtrlCaption.cpp KDBCtrlCaption.h KDBCtrlChoice.cpp KDBCtrlChoice.h KDBCtrlDate.cpp KDBCtrlDate.h KDBCtrlCode.cpp KDBCtrlCode.h KDBCtrlGrid.cpp KDBCtrlGrid.h KDBCtrlButtons.cpp KDBCtrlButtons.h KDBCtrlWarning.cpp KDBCtrlWarning.h KDBCtrlCreator.cpp KDBCtrlCreator.h)
target_link_libraries(RmxDB PUBLIC vkrvcl vkrbde)
target_sources(WexlanComp PRIVATE GradBtn.cpp GradBtn.h SmartEdit.cpp SmartEdit.h SmartComb.cpp SmartComb.h LabelEdit.cpp LabelEdit.h CodeComboBox.cpp CodeComboBox.h DBNavigatorPlus.cpp DBNavigatorPlus.h)
target_link_libraries(WexlanComp PUBLIC vkrvcl vkrbde)
