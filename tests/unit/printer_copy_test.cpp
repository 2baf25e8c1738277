// The printer copy: while the echo is on, what the print operations write
// goes to the printer too.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "textrt/terminal/requests.h"
#include "textrt/probe/screen_probe.h"
#include "textrt/textrt.h"
#include "test_support.h"

using namespace textrt;

namespace {

// Points the printer at a temporary file, switches the echo on around some print calls and
// compares what the file received. A test sets TEXTRT_PRINTER first, then calls probe::reset, then
// prints. The echo flag and the environment belong to the whole process, so TearDown puts both
// back before the next test.
class Printer : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/textrt-printer-XXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    ::close(fd);
    path_ = name;
  }
  void TearDown() override {
    terminal::requests().printer_echo.store(false);
    ::unsetenv("TEXTRT_PRINTER");
    probe::reset();
    ::unlink(path_.c_str());
  }
  std::string printed() const { return read_file(path_); }
  std::string path_;
};

TEST_F(Printer, WhileTheEchoIsOnWrittenCharactersGoToThePrinter) {
  ::setenv("TEXTRT_PRINTER", path_.c_str(), 1);
  probe::reset();
  print_text("before ");
  terminal::requests().printer_echo.store(true);
  print_line("abc");
  print_text("\t!");
  locate(10, 1);
  print_number(7);
  terminal::requests().printer_echo.store(false);
  print_text("after");
  // The tab arrives as the eight blanks it moved over from column 1, and the 7 with a blank on
  // either side. The move by locate leaves no trace, nor do the texts printed before and after the
  // echo.
  EXPECT_EQ(printed(), "abc\r\n        ! 7 ");
  EXPECT_EQ(probe::row_text(1).substr(0, 10), "before abc");  // the screen as ever
}

TEST_F(Printer, APrinterThatCannotBeWrittenIsADeviceFault) {
  ::setenv("TEXTRT_PRINTER", "/nonexistent-folder/printer", 1);
  probe::reset();
  terminal::requests().printer_echo.store(true);
  EXPECT_EQ(code_of([] { print_text("x"); }), Code::device_fault);
}

TEST_F(Printer, WithoutAPrinterTheEchoGoesNowhere) {
  ::unsetenv("TEXTRT_PRINTER");
  probe::reset();
  terminal::requests().printer_echo.store(true);
  EXPECT_EQ(code_of([] { print_line("x"); }), Code::none);
  EXPECT_EQ(probe::cell_char(1, 1), 'x');
}

}  // namespace
