// pkunzip ARCHIVE [MEMBERS...]: extracts members of a ZIP archive into the
// current directory, through Info-ZIP unzip (dos/adapters.cpp).
#include "dos/adapters.h"

int main(int argc, char** argv) { return dos::pkunzip_main({argv + 1, argv + argc}); }
