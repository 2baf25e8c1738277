// A stand-in for the command interpreter: writes what it was started with
// into ARGV.OUT in its current directory, one item a line: the argument
// count, each argument, the directory and the value of TEXTRT_TEST_MARK.
// A command line "copy" also copies WATCHED.TXT into WATCHED.OUT; "sleep N"
// waits N milliseconds first; "print TEXT" writes TEXT to standard output;
// "exit N" ends with status N, "signal N" by signal N, after ARGV.OUT.
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  const std::string line = argc >= 3 ? argv[2] : "";
  if (line.rfind("sleep ", 0) == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(line.c_str() + 6)));
  }
  if (line == "copy") {
    std::ifstream in("WATCHED.TXT", std::ios::binary);
    std::ofstream out("WATCHED.OUT", std::ios::binary);
    out << std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (line.rfind("print ", 0) == 0) {
    const std::string text = line.substr(6);
    if (write(1, text.data(), text.size()) < 0) return 1;
  }
  std::ofstream out("ARGV.OUT", std::ios::binary);
  out << "argc=" << argc << "\n";
  for (int i = 0; i < argc; ++i) out << "arg" << i << "=" << argv[i] << "\n";
  char cwd[PATH_MAX];
  out << "cwd=" << (getcwd(cwd, sizeof cwd) ? cwd : "?") << "\n";
  const char* mark = std::getenv("TEXTRT_TEST_MARK");
  out << "mark=" << (mark ? mark : "") << "\n";
  out << "tty=" << (isatty(0) && isatty(1) && isatty(2)) << "\n";
  out.close();
  if (line.rfind("exit ", 0) == 0) return std::atoi(line.c_str() + 5);
  if (line.rfind("signal ", 0) == 0) {
    const int number = std::atoi(line.c_str() + 7);
    std::signal(number, SIG_DFL);
    std::raise(number);
  }
  return 3;  // the status of every other line
}
