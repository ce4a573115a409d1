# Code 39 barcodes, painted with Qt.
target_sources(Levcom PRIVATE Barcodes.cpp Barcodes.h)
target_link_libraries(Levcom PUBLIC Qt6::Gui)
