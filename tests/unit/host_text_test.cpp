// Texts and host text: code page 437 from UTF-8 and back, the check that a
// host text has a code page form, a host name as it is shown and for the
// screen, host text printed on the screen, in a log and on the DOS byte
// stream, and a UTF-8 name of a program's own reaching its file once
// converted.
#include "textrt/host_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"
#include "textrt/files.h"
#include "textrt/host_names.h"
#include "textrt/internal/screen.h"
#include "textrt/probe/screen_probe.h"
#include "textrt/screen.h"

using namespace textrt;

namespace {

struct Conversion {
  std::string host;       // UTF-8, or bytes that are not
  std::string code_page;  // code_page_from_host
  bool holds;             // code_page_holds
  std::string screen;     // host_name_for_screen
};

const std::vector<Conversion> conversions = {
    {"plain ASCII", "plain ASCII", true, "plain ASCII"},
    {"\xc3\xbc" "ber-cool.txt", "\x81" "ber-cool.txt", true, "\x81" "ber-cool.txt"},
    {"caf\xc3\xa9", "caf\x82", true, "caf\x82"},
    {"\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90", "\xda\xc4\xbf", true, "\xda\xc4\xbf"},  // ┌─┐
    {"euro \xe2\x82\xac", "euro ?", false, "euro ?"},
    {"\xe6\x97\xa5\xe6\x9c\xac", "??", false, "??"},
    {"bad \xff byte", "bad ? byte", false, "bad ? byte"},
    {"cut \xc3", "cut ?", false, "cut ?"},
    {"tab\there\r\n", "tab\there\r\n", true, "tab?here??"},
    {"\xe2\x80\xaeright to left", "?right to left", false, "?right to left"},
    {"c1 \xc2\x85", "c1 ?", false, "c1 ?"},
    {"", "", true, ""},
};

TEST(HostText, CodePageFromHost) {
  for (const Conversion& c : conversions) {
    EXPECT_EQ(code_page_from_host(c.host).str(), c.code_page) << c.host;
    EXPECT_EQ(code_page_holds(c.host), c.holds) << c.host;
    EXPECT_EQ(host_name_for_screen(c.host).str(), c.screen) << c.host;
  }
}

TEST(HostText, WhatTheCodePageHoldsComesBackByteForByte) {
  for (const Conversion& c : conversions) {
    if (c.holds) {
      EXPECT_EQ(host_from_code_page(code_page_from_host(c.host)), c.host) << c.host;
    }
  }
}

TEST(HostText, EveryByteHasOneHostCharacterAndBack) {
  for (int b = 0; b < 256; ++b) {
    const Text one(std::string(1, static_cast<char>(b)));
    const std::string host = host_from_code_page(one);
    EXPECT_TRUE(code_page_holds(host)) << b;
    EXPECT_EQ(code_page_from_host(host), one) << b;
  }
  EXPECT_EQ(host_from_code_page(Text("\x81" "ber")), "\xc3\xbc" "ber");
  EXPECT_EQ(host_from_code_page(Text("\xc9\xcd\xbb")), "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97");  // ╔═╗
}

TEST(HostText, TooLongAResultFails) {
  EXPECT_EQ(code_of([] { static_cast<void>(code_page_from_host(std::string(40000, 'x'))); }),
            Code::illegal_function_call);
  EXPECT_EQ(code_page_from_host(std::string(20000, 'x') + std::string(10000, '\xe2')).size(), 30000u);
}

TEST(HostText, AUtf8NameReachesItsFileOnceConverted) {
  TempFolder folder;
  folder.write("\xc3\xbc" "ber-cool.txt", "cool\r\n");
  // The literal as it is: code page 437 bytes C3 BC, which no host name has.
  EXPECT_EQ(code_of([] { open_input("\xc3\xbc" "ber-cool.txt", 1); }), Code::bad_file_name);
  open_input(code_page_from_host("\xc3\xbc" "ber-cool.txt"), 1);
  EXPECT_EQ(read_line(1).str(), "cool");
  close_file(1);
}

// The one rule a host name is shown by: its own UTF-8, but what acts in
// text (C0, DEL, C1, the marks that turn the direction of text, the line
// and paragraph separators) and every byte that is no UTF-8 is '?'.
struct Shown {
  std::string host;
  std::string shown;
};

const std::vector<Shown> shown_names = {
    {"Super Tool 48 v1.2.zip", "Super Tool 48 v1.2.zip"},
    {"na\xc3\xafve r\xc3\xa9sum\xc3\xa9 tool.diz", "na\xc3\xafve r\xc3\xa9sum\xc3\xa9 tool.diz"},
    {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e-133.zip", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e-133.zip"},  // as the host has it
    {"evil\rArchive:  FAKE.ZIP.zip", "evil?Archive:  FAKE.ZIP.zip"},
    {"two\nlines.zip", "two?lines.zip"},
    {"esc\x1b[2J.zip", "esc?[2J.zip"},
    {"back\b\b\bspace.zip", "back???space.zip"},
    {"ff\x0cvt\x0b.zip", "ff?vt?.zip"},
    {"moves\x1c\x1d\x1e\x1f.zip", "moves????.zip"},
    {"bell\x07tab\t.zip", "bell?tab?.zip"},
    {"del\x7f.zip", "del?.zip"},
    {"csi\xc2\x9b" "2J.zip", "csi?2J.zip"},      // U+009B, a C1 control
    {"nel\xc2\x85.zip", "nel?.zip"},             // U+0085
    {"\xc2\xa0nbsp.zip", "\xc2\xa0nbsp.zip"},    // U+00A0 shows
    {"rtl\xe2\x80\xae" "cod.exe.zip", "rtl?cod.exe.zip"},  // U+202E
    {"lrm\xe2\x80\x8e" "rlm\xe2\x80\x8f" "alm\xd8\x9c.zip", "lrm?rlm?alm?.zip"},
    {"iso\xe2\x81\xa6" "pdi\xe2\x81\xa9.zip", "iso?pdi?.zip"},  // U+2066, U+2069
    {"ls\xe2\x80\xa8ps\xe2\x80\xa9.zip", "ls?ps?.zip"},       // U+2028, U+2029
    {"caf\xe9.zip", "caf?.zip"},                  // Latin-1
    {"x\xffy.zip", "x?y.zip"},
    {"sur\xed\xa0\x80rogate.lzh", "sur???rogate.lzh"},  // a surrogate is no UTF-8
    {"over\xc0\xaflong", "over??long"},
    {"cut \xe6\x97", "cut ??"},
    {"\xf0\x9f\x8e\xae game.zip", "\xf0\x9f\x8e\xae game.zip"},  // four bytes
    {"", ""},
};

TEST(HostText, ShownHostName) {
  for (const Shown& c : shown_names) {
    EXPECT_EQ(shown_host_name(c.host), c.shown) << c.host;
    // The screen's form is the same name in code page 437.
    EXPECT_EQ(host_name_for_screen(c.host), code_page_from_host(c.shown)) << c.host;
  }
}

TEST(HostText, TheShownHostNameOfADosName) {
  TempFolder folder;
  folder.write("Super Tool 48 v1.2.zip", "x");
  folder.write("evil\rArchive:  FAKE.ZIP.zip", "x");
  folder.write("GAME.ZIP", "x");
  EXPECT_EQ(shown_host_name_of("SUPER~QH.ZIP"), "Super Tool 48 v1.2.zip");
  EXPECT_EQ(shown_host_name_of(dos_name_of_host("evil\rArchive:  FAKE.ZIP.zip")), "evil?Archive:  FAKE.ZIP.zip");
  EXPECT_EQ(shown_host_name_of("game.zip"), "GAME.ZIP");
  EXPECT_EQ(code_of([] { static_cast<void>(shown_host_name_of("NONE.ZIP")); }), Code::file_not_found);
}

// Where redirected standard output goes: a log of UTF-8, or the DOS byte
// stream.
enum class Stream { log, dos };

struct Printed {
  const char* what;
  Stream stream;
  void (*steps)();
  std::string bytes;
};

const std::vector<Printed> printed = {
    {"a host name in a log", Stream::log, [] { print_host_line("Kept: na\xc3\xafve.diz (x)"); },
     "Kept: na\xc3\xafve.diz (x)\r\n"},
    {"a name the code page lacks, in a log", Stream::log, [] { print_host_text("\xe6\x97\xa5-133.zip"); },
     "\xe6\x97\xa5-133.zip"},
    {"a byte that is no UTF-8, in a log", Stream::log, [] { print_host_text("caf\xe9"); }, "caf?"},
    {"code page 437 text in a log", Stream::log, [] { print_text(Text("\xc9\xcd\xbb caf\x82")); },
     "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97 caf\xc3\xa9"},
    {"the failure report's way in a log", Stream::log, [] { textrt::detail::standard_output("caf\x82*Break*"); },
     "caf\xc3\xa9*Break*"},
    // The print rule counts characters: 75 columns of x, then 6 characters
    // of 9 bytes go on a row of their own.
    {"the print rule counts characters in a log", Stream::log,
     [] { print_text(Text(std::string(75, 'x'))); print_host_text("\xc3\xa9\xc3\xa9\xc3\xa9" "abc"); },
     std::string(75, 'x') + "\r\n\xc3\xa9\xc3\xa9\xc3\xa9" "abc"},
    {"5 characters of 8 bytes fit in the last 5 columns", Stream::log,
     [] { print_text(Text(std::string(75, 'x'))); print_host_text("\xe6\x97\xa5" "abcd"); },
     std::string(75, 'x') + "\xe6\x97\xa5" "abcd"},
    {"a line end in host text acts", Stream::log, [] { print_host_text("one\rtwo"); }, "one\r\ntwo"},
    {"a host name on the DOS byte stream", Stream::dos, [] { print_host_line("Kept: na\xc3\xafve.diz"); },
     "Kept: na\x8bve.diz\r\n"},
    {"what the code page lacks, on the DOS byte stream", Stream::dos,
     [] { print_host_text("\xe6\x97\xa5-133.zip"); }, "?-133.zip"},
    {"code page 437 text on the DOS byte stream", Stream::dos, [] { print_text(Text("\xc9\xcd\xbb caf\x82")); },
     "\xc9\xcd\xbb caf\x82"},
};

TEST(HostText, PrintedOnAStream) {
  for (const Printed& c : printed) {
    Pipe out;
    probe::reset({.stdout_console = false, .output_fd = out.write_end(), .dos_stream = c.stream == Stream::dos});
    c.steps();
    EXPECT_EQ(out.take(), c.bytes) << c.what;
    EXPECT_EQ(probe::row_text(1), std::string(80, ' ')) << c.what;
  }
  probe::reset();
}

TEST(HostText, PrintedOnTheScreen) {
  probe::reset();
  print_host_line("Kept: na\xc3\xafve r\xc3\xa9sum\xc3\xa9 tool.diz (described before)");
  EXPECT_EQ(probe::row_text(1).substr(0, 46), "Kept: na\x8bve r\x82sum\x82 tool.diz (described before)");
  print_host_line("Archive:  _133~YL.ZIP (\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e-133.zip)");
  EXPECT_EQ(probe::row_text(2).substr(0, 35), "Archive:  _133~YL.ZIP (\?\?\?-133.zip)");
  EXPECT_EQ(probe::cursor_row(), 3);
  // Each character one column: 3 of 6 bytes leave the cursor in column 4.
  print_host_text("\xc3\xa9\xc3\xa9\xc3\xa9");
  EXPECT_EQ(probe::cursor_column(), 4);
  // A name through shown_host_name moves no cell.
  print_host_text(shown_host_name("\x0c\x0b\x1c\x1d\x1e\x1f\b\r\n"));
  EXPECT_EQ(probe::row_text(3).substr(0, 12), "\x82\x82\x82" + std::string(9, '?'));
  EXPECT_EQ(probe::row_text(1).substr(0, 5), "Kept:");
  EXPECT_EQ(probe::cursor_row(), 3);
  EXPECT_EQ(probe::cursor_column(), 13);
}

}  // namespace
