# The IC card reader wrapper.
target_sources(RmxOCtl PRIVATE IccUtil.cpp IccUtil.h)
