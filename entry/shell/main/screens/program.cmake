# The program VKRMain and its program folder. In the build tree the program
# folder is bin/ (with the version file, the flow pictures, the readme and
# announcement files written beside the program), so it runs as it is;
# `cmake --install` lays out <prefix>/vkr/bin the same way, with the code
# data in bin/data.
set(VKR_PROGRAM_BIN_DIR ${PROJECT_BINARY_DIR}/bin CACHE INTERNAL "")

add_executable(VKRMain VKRMENU.cpp)
target_compile_options(VKRMain PRIVATE ${VKR_WARNINGS})
target_link_libraries(VKRMain PRIVATE VkrMainScreens)
vkr_version_record(VKRMain)
set_target_properties(VKRMain PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VKR_PROGRAM_BIN_DIR})

# The files of the program folder, made by a small tool of ours.
add_executable(vkr_program_files program/ProgramFiles.cpp)
target_compile_options(vkr_program_files PRIVATE ${VKR_WARNINGS})
target_link_libraries(vkr_program_files PRIVATE VkrMainScreens)
string(TIMESTAMP _vkr_year "%Y")
string(TIMESTAMP _vkr_md "%m%d")
math(EXPR _vkr_roc "${_vkr_year} - 1911")
math(EXPR VKR_VERSION_NUMBER "${VKR_FILE_VERSION_MAJOR} * 100 + ${VKR_FILE_VERSION_MINOR}")
set(VKR_VERSION_DATE "${_vkr_roc}${_vkr_md}")
set(_vkr_outputs
  ${VKR_PROGRAM_BIN_DIR}/version
  ${VKR_PROGRAM_BIN_DIR}/VKR_V3_Flow_800.jpg ${VKR_PROGRAM_BIN_DIR}/VKR_V4_Flow_800.jpg
  ${VKR_PROGRAM_BIN_DIR}/VKR_V3_Flow_1024.jpg ${VKR_PROGRAM_BIN_DIR}/VKR_V4_Flow_1024.jpg
  ${VKR_PROGRAM_BIN_DIR}/readme.txt ${VKR_PROGRAM_BIN_DIR}/readme_20190101.txt
  ${VKR_PROGRAM_BIN_DIR}/notice.rtf)
add_custom_command(OUTPUT ${_vkr_outputs}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
          $<TARGET_FILE:vkr_program_files> ${VKR_PROGRAM_BIN_DIR} ${VKR_VERSION_NUMBER} ${VKR_VERSION_DATE}
          ${CMAKE_CURRENT_SOURCE_DIR}/program
  DEPENDS vkr_program_files ${CMAKE_CURRENT_SOURCE_DIR}/program/readme.txt
          ${CMAKE_CURRENT_SOURCE_DIR}/program/notice.txt
  COMMENT "Writing the program folder's files")
add_custom_target(VKRMainFiles ALL DEPENDS ${_vkr_outputs})
add_dependencies(VKRMain VKRMainFiles)

# The screens' help texts: written in UTF-8 in data/help, read by the
# programs in Big5 from the help folder beside the program folder (Help/ of
# the build tree, <prefix>/vkr/Help installed).
file(GLOB _vkr_help_names RELATIVE ${PROJECT_SOURCE_DIR}/data/help ${PROJECT_SOURCE_DIR}/data/help/HELP_*)
set(_vkr_help_dir ${PROJECT_BINARY_DIR}/Help)
set(VKR_HELP_DIR ${_vkr_help_dir} CACHE INTERNAL "")
set(_vkr_help_outputs)
set(_vkr_help_sources)
foreach(_n ${_vkr_help_names})
  list(APPEND _vkr_help_outputs ${_vkr_help_dir}/${_n})
  list(APPEND _vkr_help_sources ${PROJECT_SOURCE_DIR}/data/help/${_n})
endforeach()
add_custom_command(OUTPUT ${_vkr_help_outputs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_vkr_help_dir}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
          $<TARGET_FILE:vkr_program_files> help ${PROJECT_SOURCE_DIR}/data/help ${_vkr_help_dir} ${_vkr_help_names}
  DEPENDS vkr_program_files ${_vkr_help_sources}
  COMMENT "Writing the help texts")
add_custom_target(VKRHelpTexts ALL DEPENDS ${_vkr_help_outputs})
add_dependencies(VKRMain VKRHelpTexts)

install(TARGETS VKRMain RUNTIME DESTINATION vkr/bin)
install(FILES ${_vkr_outputs} DESTINATION vkr/bin)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/ DESTINATION vkr/bin/data PATTERN help EXCLUDE)
install(FILES ${_vkr_help_outputs} DESTINATION vkr/Help)
