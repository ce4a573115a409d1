# Serial devices on termios, for the card-reader driver (no Qt).
vkr_library(vkrserial STATIC SOURCES SerialLine.cpp SerialLine.h)
