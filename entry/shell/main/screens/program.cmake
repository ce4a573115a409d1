# The program VKRMain and its program folder. In the build tree the program
# folder is bin/ (with the version file, the flow pictures, the readme and
# announcement files written beside the program), so it runs as it is;
# `cmake --install` lays out <prefix>/vkr/bin the same way, with the code
# data in bin/data.
set(VKR_PROGRAM_BIN_DIR ${PROJECT_BINARY_DIR}/bin CACHE INTERNAL "")

add_executable(VKRMain VKRMENU.cpp)
target_compile_options(VKRMain PRIVATE ${VKR_WARNINGS})
target_link_libraries(VKRMain PRIVATE VkrMainScreens)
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

install(TARGETS VKRMain RUNTIME DESTINATION vkr/bin)
install(FILES ${_vkr_outputs} DESTINATION vkr/bin)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/ DESTINATION vkr/bin/data)
