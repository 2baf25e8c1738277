# The Debian package of the installed tree: `cpack -G DEB` in the build tree
# gives textrt_VERSION_ARCH.deb, installing under /usr.
set(TEXTRT_PACKAGE_MAINTAINER "textrt developers <textrt@localhost>" CACHE STRING
  "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME textrt)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TEXTRT_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX ${TEXTRT_PACKAGE_PREFIX})
# The short description, and the long one in lines as the control file
# shows them.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "text-mode run-time library with two archive and text utilities")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "\
textrt brings old text-mode programs to a Linux terminal: an 80 x 25
colour screen in code page 437, PC keys decoded from terminal input,
speaker tones on ALSA and DOS 8.3 names over the host file system, with a
small command interpreter and adapters for the unzip, arj and lha
archivers.
.
Two programs are written against it: tarven collects the FILE_ID.DIZ and
DESC.SDI descriptions of the ZIP, ARJ and LZH archives in a directory, and
quendar writes an upper-cased copy of a text file. For programmers the
package holds the static library, its headers, a CMake package, a
pkg-config file, a manual page and an example program.")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The archivers behind the adapters, and the ALSA library, which the
# programs load when a tone first sounds (so dpkg-shlibdeps does not see it);
# the C and C++ run-time libraries come from dpkg-shlibdeps where it is
# installed.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "unzip, lhasa, arj, libasound2")
find_program(TEXTRT_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TEXTRT_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libc6, libstdc++6, libgcc-s1")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)

# The staged tree made into Debian's: manual pages compressed, the
# pkg-config file on its fixed prefix, the changelog and lintian's overrides.
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
set(CPACK_TEXTRT_CHANGELOG ${PROJECT_BINARY_DIR}/debian/changelog)
set(CPACK_TEXTRT_LINTIAN_OVERRIDES ${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/finish_package_tree.cmake)

include(CPack)
