// arj e ARCHIVE [MEMBERS...]: extracts members of an ARJ archive into the
// current directory, through the host's arj (dos/adapters.cpp).
#include "dos/adapters.h"

int main(int argc, char** argv) { return dos::arj_main({argv + 1, argv + argc}); }
