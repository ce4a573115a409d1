# Tests of the Code 39 barcodes; the scanner test reads the pictures back with zbarimg.
vkr_test(test_barcodes SOURCES BarcodesTest.cpp LIBS Levcom Qt6::Gui QT)
