# Fixed-width record layouts and record files.
target_sources(RmxOCtl PRIVATE InfoCenter.cpp InfoCenter.h InfoCenterDetail.h InfoCenterValues.cpp InfoCenterFields.cpp)

# Copying a dataset's columns into a record layout; the file-name editor.
target_sources(RmxOCtl PRIVATE FieldDualList.cpp FieldDualList.h FileNameProperty.cpp FileNameProperty.h)
# The gradient bands of the decorative background.
target_sources(RmxOCtl PRIVATE ColorBackground.cpp ColorBackground.h)
# Structured data files: record types, the reader and its change log.
target_sources(RmxOCtl PRIVATE StructFile.cpp StructFile.h StructRecord.cpp)
