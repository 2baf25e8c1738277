# The installed tree, the same for `cmake --install build --prefix P` and for
# the Debian package:
#   bin/tarven, bin/quendar              (tarven/, quendar/)
#   libexec/textrt/command, pkunzip, arj, lha   (dos/)
#   include/textrt/*.h                   the public headers alone
#   lib/libtextrt.a                      everything a program links, DOS names included
#   lib/cmake/textrt/                    find_package(textrt): the target textrt::textrt
#   lib/pkgconfig/textrt.pc              pkg-config --cflags --libs --static textrt
#   share/man/man1, share/man/man3       (man/)
#   share/doc/textrt/                    the README, CHANGELOG.md and examples/
include(CMakePackageConfigHelpers)

set(TEXTRT_CMAKE_PACKAGE_DIR lib/cmake/textrt)

install(TARGETS textrt EXPORT textrtTargets
  ARCHIVE DESTINATION lib
  FILE_SET HEADERS DESTINATION include
  FILE_SET generated_headers DESTINATION include)
# The installed archive names the tree it is installed in (place_tree.cmake).
install(CODE "
  set(TEXTRT_PLACE_C_COMPILER \"${CMAKE_C_COMPILER}\")
  set(TEXTRT_PLACE_AR \"${CMAKE_AR}\")
  set(TEXTRT_PLACE_RANLIB \"${CMAKE_RANLIB}\")
  set(TEXTRT_PLACE_WORK \"${PROJECT_BINARY_DIR}/tree_place\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/place_tree.cmake\")")
install(EXPORT textrtTargets
  NAMESPACE textrt::
  DESTINATION ${TEXTRT_CMAKE_PACKAGE_DIR})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/textrtConfig.cmake.in
  ${PROJECT_BINARY_DIR}/textrtConfig.cmake
  INSTALL_DESTINATION ${TEXTRT_CMAKE_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/textrtConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/textrtConfig.cmake
    ${PROJECT_BINARY_DIR}/textrtConfigVersion.cmake
  DESTINATION ${TEXTRT_CMAKE_PACKAGE_DIR})

# The pkg-config file finds the tree from its own place, so that the same
# file serves every prefix the tree is installed or unpacked under.
configure_file(${PROJECT_SOURCE_DIR}/cmake/textrt.pc.in ${PROJECT_BINARY_DIR}/textrt.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/textrt.pc DESTINATION lib/pkgconfig)

install(FILES README.md CHANGELOG.md DESTINATION share/doc/textrt)
install(FILES
    examples/CMakeLists.txt
    examples/first_program.cpp
    examples/file_browser.cpp
    examples/order_form.cpp
  DESTINATION share/doc/textrt/examples)
