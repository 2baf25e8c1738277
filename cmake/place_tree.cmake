# Run by the install (install(CODE) in install.cmake) after the library's
# archive is in place: puts into the installed libtextrt.a the place of the
# tree it is installed in, so that a program built against that tree finds
# the interpreter and the adapters in its libexec/textrt wherever the
# program itself lies. The archive's member tree_place.c.o, made by the
# build for the prefix it was configured with, is replaced by one made here
# for the prefix of this install (DESTDIR, as a package's staging folder,
# is no part of it).
#
# Given: TEXTRT_PLACE_C_COMPILER, TEXTRT_PLACE_AR, TEXTRT_PLACE_RANLIB, the
# build's tools; TEXTRT_PLACE_WORK, a folder of the build tree to work in;
# TEXTRT_PLACE_PREFIX (optional), the prefix to name, else the install's.
if(NOT TEXTRT_PLACE_PREFIX)
  set(TEXTRT_PLACE_PREFIX "${CMAKE_INSTALL_PREFIX}")
endif()
get_filename_component(prefix "${TEXTRT_PLACE_PREFIX}" ABSOLUTE)
set(folder "${prefix}/libexec/textrt")
if(NOT TEXTRT_PLACE_ARCHIVE)
  set(TEXTRT_PLACE_ARCHIVE "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/libtextrt.a")
endif()

string(REPLACE "\\" "\\\\" quoted "${folder}")
string(REPLACE "\"" "\\\"" quoted "${quoted}")
file(MAKE_DIRECTORY "${TEXTRT_PLACE_WORK}")
file(WRITE "${TEXTRT_PLACE_WORK}/tree_place.c"
  "/* The place of the tree this archive is installed in. */\n"
  "const char textrt_tree_system_folder[] = \"${quoted}\";\n")

function(run_step what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${TEXTRT_PLACE_WORK}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(WARNING "textrt: the installed library keeps the place ${what} failed for:\n${output}\n"
      "A program built against it finds its interpreter by TEXTRT_SYSTEM_FOLDER.")
    set(step_failed TRUE PARENT_SCOPE)
  endif()
endfunction()

set(step_failed FALSE)
run_step("of the build's prefix, as compiling the tree's place" "${TEXTRT_PLACE_C_COMPILER}" -O2 -c tree_place.c -o tree_place.c.o)
if(NOT step_failed)
  run_step("of the build's prefix, as replacing it in ${TEXTRT_PLACE_ARCHIVE}" "${TEXTRT_PLACE_AR}" r "${TEXTRT_PLACE_ARCHIVE}" tree_place.c.o)
endif()
if(NOT step_failed AND TEXTRT_PLACE_RANLIB)
  run_step("it was given, but indexing ${TEXTRT_PLACE_ARCHIVE}" "${TEXTRT_PLACE_RANLIB}" "${TEXTRT_PLACE_ARCHIVE}")
endif()
if(NOT step_failed)
  message(STATUS "textrt: the installed library looks for its interpreter in ${folder}")
endif()
