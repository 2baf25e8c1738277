// Texts and host text: code page 437 from UTF-8 and back, the check that a
// host text has a code page form, a host name for the screen, and a UTF-8
// name of a program's own reaching its file once converted.
#include "textrt/host_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"
#include "textrt/files.h"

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

}  // namespace
