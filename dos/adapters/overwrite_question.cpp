/*
 * Prints the question, takes one key from descriptor 0, and echoes the decision itself. The
 * terminal's settings are changed only around that read and then put back; when descriptor 0 is no
 * terminal, the read goes ahead without them.
 */
#include "dos/adapters/overwrite_question.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>

namespace dos {

bool user_allows_overwrite(const std::string& dos_name) {
  const std::string question = "  " + dos_name + " exists. Overwrite (Y/N)? ";
  std::fwrite(question.data(), 1, question.size(), stdout);
  std::fflush(stdout);
  struct termios saved{};
  const bool have_terminal = tcgetattr(0, &saved) == 0;
  if (have_terminal) {
    struct termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(0, TCSANOW, &raw);
  }
  char key = 0;
  const ssize_t n = read(0, &key, 1);
  if (have_terminal) tcsetattr(0, TCSANOW, &saved);
  // End of input or a failed read leaves n other than 1 and counts as No.
  const bool yes = n == 1 && (key == 'y' || key == 'Y');
  const std::string_view answer = yes ? "Y\r\n" : "N\r\n";
  std::fwrite(answer.data(), 1, answer.size(), stdout);
  std::fflush(stdout);
  return yes;
}

}  // namespace dos
