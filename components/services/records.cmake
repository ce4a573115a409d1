# Fixed-width record layouts and record files.
target_sources(RmxOCtl PRIVATE InfoCenter.cpp InfoCenter.h)

