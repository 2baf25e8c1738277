// lha e ARCHIVE [MEMBERS...]: extracts members of an LZH archive into the
// current directory, through lhasa's lha (dos/adapters.cpp).
#include "dos/adapters.h"

int main(int argc, char** argv) { return dos::lha_main({argv + 1, argv + argc}); }
