/* The folder of the outside programs (the interpreter and the adapters) of
   the tree the library is installed in: libexec/textrt under its prefix.
   The build makes this object for the prefix it was configured with; an
   install of the library puts in its place, in the installed archive, one
   made for the prefix it installs into (cmake/place_tree.cmake), so that a
   program built against that tree, wherever it lives, finds them. */
const char textrt_tree_system_folder[] = TEXTRT_TREE_SYSTEM_FOLDER;
