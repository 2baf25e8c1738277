# Run by CPack on the staged tree before it is packed, to make it the tree
# Debian installs:
# - every manual page compressed with gzip -9n (no name, no time stamp);
# - the pkg-config file naming its fixed prefix, so that pkg-config gives
#   plain /usr paths rather than ones through its own folder;
# - the changelog of a native package, compressed the same way, and the
#   overrides of lintian's checks that the package answers on purpose.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")

function(compress file)
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip -9n ${file} failed: ${status}")
  endif()
endfunction()

file(GLOB pages "${root}/share/man/man*/*")
foreach(page IN LISTS pages)
  if(NOT page MATCHES "\\.gz$")
    compress("${page}")
  endif()
endforeach()

set(pc "${root}/lib/pkgconfig/textrt.pc")
file(READ "${pc}" text)
string(REPLACE "prefix=\${pcfiledir}/../.." "prefix=${CPACK_PACKAGING_INSTALL_PREFIX}" text "${text}")
file(WRITE "${pc}" "${text}")

file(COPY_FILE "${CPACK_TEXTRT_CHANGELOG}" "${root}/share/doc/textrt/changelog")
compress("${root}/share/doc/textrt/changelog")
file(MAKE_DIRECTORY "${root}/share/lintian/overrides")
file(COPY_FILE "${CPACK_TEXTRT_LINTIAN_OVERRIDES}" "${root}/share/lintian/overrides/textrt")
