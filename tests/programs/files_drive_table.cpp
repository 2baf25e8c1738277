// Prints the drive table as this program sees it from where it lies:
// C:, D: and the system drive Z:, one "letter=host folder" a line.
#include <cstdio>

#include "textrt/dosnames/dos_names.h"

int main() {
  for (char drive : {'C', 'D', 'Z'}) {
    std::printf("%c=%s\n", drive, textrt::dosnames::drive_root(drive).c_str());
  }
  return 0;
}
