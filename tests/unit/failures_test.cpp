/*
 * Checks how a failure is raised, described, handled and reported, and how a run ends. What can be
 * seen from inside a process (the message table, the thrown Failure, the address made from a
 * place) is tested directly. What ends the process is tested in a child program: a scenario name
 * picks what it does, and the test compares its captured output and exit status. Default reports
 * hold an address that is not known beforehand, so they are matched against a pattern, while other
 * output is compared exactly.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"
#include "textrt/textrt.h"

using namespace textrt;

namespace {

// Put together while static objects are initialized, from a folder the build passes in as a macro;
// the tests read it only after that.
const std::string child = std::string(TEXTRT_TEST_PROGRAMS) + "/failure_child";

// The scenario and the module name become the child's two arguments, in that order. The default
// module name is already eight characters long, six letters and two spaces, so those spaces show
// up in the reports.
ChildResult run_scenario(const std::string& scenario, const std::string& module = "TARVEN  ") {
  return run_captured({child, scenario, module});
}

// Both texts go into the regular expression as they are, so a message or module name with
// characters such as "(" or "." would be read as pattern syntax. The tests use regex_match, which
// has to cover the whole output, so the line breaks at both ends are part of what is checked.
std::string report_pattern(const std::string& message, const std::string& module) {
  return "\r\n" + message + " in line No line number in module " + module + " at address [0-9A-F]{4}:[0-9A-F]{4}\r\n";
}

}  // namespace

// Held in both directions: each listed code must give its message, and the count afterwards shows
// that no other code in the range has one.
TEST(FailureTable, HoldsEveryCodeWithItsMessage) {
  const std::pair<FailureCode, const char*> rows[] = {
      {2, "Syntax error"}, {5, "Illegal function call"}, {6, "Overflow"}, {7, "Out of memory"},
      {9, "Subscript out of range"}, {10, "Duplicate definition"}, {11, "Division by zero"},
      {13, "Type mismatch"}, {14, "Out of string space"}, {16, "String formula too complex"},
      {24, "Device timeout"}, {25, "Device fault"}, {27, "Out of paper"}, {40, "Variable required"},
      {51, "Internal error"}, {52, "Bad file name or number"}, {53, "File not found"},
      {54, "Bad file mode"}, {55, "File already open"}, {57, "Device I/O error"},
      {58, "File already exists"}, {59, "Bad record length"}, {61, "Disk full"},
      {62, "Input past end of file"}, {63, "Bad record number"}, {64, "Bad file name"},
      {67, "Too many files"}, {68, "Device unavailable"}, {69, "Communication-buffer overflow"},
      {70, "Permission denied"}, {71, "Disk not ready"}, {72, "Disk-media error"},
      {73, "Feature unavailable"}, {74, "Rename across disks"}, {75, "Path/File access error"},
      {76, "Path not found"}, {80, "Feature removed"}, {255, "Unprintable error"}};
  int listed = 0;
  for (const auto& [code, message] : rows) {
    EXPECT_EQ(failure_message(code), message) << code;
  }
  // The range starts below zero and runs past 255, so codes outside the table on either side are
  // asked for too; for those the message has to be empty.
  for (int code = -5; code <= 300; ++code) {
    if (!failure_message(static_cast<FailureCode>(code)).empty()) ++listed;
  }
  // The number of rows above. A message added to the table needs a row there and a higher count
  // here.
  EXPECT_EQ(listed, 38);
}

TEST(RaiseFailure, CarriesCodeAndCallerPlace) {
  // Taken before the call and passed on explicitly, so the line in the Failure can be compared
  // with a known one instead of the line of the call.
  const Place here = Place::current();
  try {
    raise_failure(number(Code::file_already_exists), here);
    FAIL() << "raise_failure returned";
  } catch (const Failure& f) {
    EXPECT_EQ(f.code, number(Code::file_already_exists));
    EXPECT_EQ(f.where.line(), here.line());
    // The code can still be asked for after the exception has been caught.
    EXPECT_EQ(failure_code(), number(Code::file_already_exists));
  }
}

// 3 lies in a gap between the listed codes 2 and 5, 0 and -1 lie below the first, and 256 is one
// past the last, 255. Each is raised as illegal function call, not under its own number.
TEST(RaiseFailure, CodeOutsideTableIsIllegalFunctionCall) {
  for (FailureCode code : {FailureCode(0), FailureCode(3), FailureCode(256), FailureCode(-1)}) {
    try {
      raise_failure(code);
      FAIL();
    } catch (const Failure& f) {
      EXPECT_EQ(f.code, number(Code::illegal_function_call)) << code;
    }
  }
}

TEST(LibraryFailure, NamesTheProgramsCallPlaceNotTheLibrarys) {
  // The call to left_part must stay exactly two lines below this one; a line put in between makes
  // the comparison of lines fail.
  const int line = __LINE__ + 2;
  try {
    left_part("abc", -1);
    FAIL();
  } catch (const Failure& f) {
    EXPECT_EQ(f.code, number(Code::illegal_function_call));
    EXPECT_EQ(static_cast<int>(f.where.line()), line);
  }
}

// The two places differ only by one source line, and that alone must give another address. Asking
// twice for the same place must give the same one.
TEST(FailureAddress, FixedForOnePlaceDifferentForAnother) {
  const Place a = Place::current();
  const Place b = Place::current();
  EXPECT_EQ(failure_address(a), failure_address(a));
  EXPECT_NE(failure_address(a), failure_address(b));
  EXPECT_TRUE(std::regex_match(failure_address(a), std::regex("[0-9A-F]{4}:[0-9A-F]{4}")));
}

TEST(DefaultReport, Code58MatchesByteForByte) {
  const ChildResult r = run_scenario("code58");
  EXPECT_EQ(r.status, 255);
  EXPECT_TRUE(std::regex_match(r.output, std::regex(report_pattern("File already exists", "TARVEN  "))))
      << r.output;
  // Three spaces between the module name and "at": two of the padding, one of " at address ".
  EXPECT_NE(r.output.find("module TARVEN   at address "), std::string::npos);
}

TEST(DefaultReport, Code9AndLibraryFailures) {
  ChildResult r = run_scenario("code9");
  EXPECT_EQ(r.status, 255);
  EXPECT_TRUE(std::regex_match(r.output, std::regex(report_pattern("Subscript out of range", "TARVEN  "))))
      << r.output;
  // A failure found inside the library is reported like one the program raises, here under a
  // module name with a single space of padding.
  r = run_scenario("library_failure", "QUENDAR ");
  EXPECT_EQ(r.status, 255);
  EXPECT_TRUE(std::regex_match(r.output, std::regex(report_pattern("Illegal function call", "QUENDAR "))))
      << r.output;
  // A code without a message ends in the same report as code 5, in line with what raise_failure
  // does in process.
  r = run_scenario("unknown_code");
  EXPECT_TRUE(std::regex_match(r.output, std::regex(report_pattern("Illegal function call", "TARVEN  "))))
      << r.output;
}

// The two equal runs are separate processes, so the address may depend on the place of the call
// but not on where the program happens to be loaded.
TEST(DefaultReport, AddressIsFixedForTheCallPlace) {
  const ChildResult first = run_scenario("same_place_twice");
  const ChildResult second = run_scenario("same_place_twice");
  const ChildResult other = run_scenario("code9");
  EXPECT_EQ(first.output, second.output);
  EXPECT_NE(first.output, other.output);
}

TEST(DefaultReport, ModuleNameIsPaddedToEight) {
  const ChildResult r = run_scenario("code58", "ABC");
  // Six spaces follow ABC: five that pad the name to eight characters and the one that begins " at
  // address ".
  EXPECT_NE(r.output.find("module ABC      at address "), std::string::npos) << r.output;
}

TEST(Handler, ReceivesTheCodeAndEndsWithStatusZero) {
  const ChildResult r = run_scenario("handler_end", "QUENDAR ");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "handled 53\r\n");
}

// The handler's own text comes first and the report after it, so a failure raised while the
// handler runs is not handed to the handler again.
TEST(Handler, SecondFailureGoesToTheDefaultReport) {
  const ChildResult r = run_scenario("handler_second", "QUENDAR ");
  EXPECT_EQ(r.status, 255);
  EXPECT_TRUE(std::regex_match(r.output, std::regex("in handler\r\n" + report_pattern("File not found", "QUENDAR "))))
      << r.output;
}

TEST(Handler, RemovedWhileRunningReportsTheFailureBeingHandled) {
  const ChildResult r = run_scenario("handler_removed", "QUENDAR ");
  EXPECT_EQ(r.status, 255);
  EXPECT_TRUE(std::regex_match(r.output, std::regex(report_pattern("Disk full", "QUENDAR ")))) << r.output;
}

TEST(Handler, FailureCodeIsZeroRightAfterInstalling) {
  const ChildResult r = run_scenario("handler_code_zero");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "code 0\r\n");
}

// *Break* follows the prompt directly, with no line break before or after it.
TEST(EndOfRun, BreakWritesBreakAtTheCursorAndExitsZero) {
  const ChildResult r = run_scenario("break");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "Continue (Y/N)*Break*");
}

// Whatever the hook does, [hook] is written at most once, *Break* comes last and the status stays
// 0. In the row where the hook breaks, [on] shows that the hook runs on after that request.
TEST(EndOfRun, TheBreakHookRunsOnceBeforeBreakWhateverItDoes) {
  // scenario: standard output
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"break_hook", "[hook]*Break*"},
      {"break_hook_fails", "[hook]*Break*"},
      {"break_hook_ends", "[hook]*Break*"},
      {"break_hook_breaks", "[hook][on]*Break*"},
      {"break_hook_removed", "*Break*"},
  };
  for (const auto& [scenario, output] : cases) {
    const ChildResult r = run_scenario(scenario);
    EXPECT_EQ(r.status, 0) << scenario;
    EXPECT_EQ(r.output, output) << scenario;
  }
}

// In each row *Break* stands after the word "on", so the text written while the break is off shows
// that the request was held back and not lost. The last row leaves the stretch by a failure.
TEST(EndOfRun, WhileTheBreakIsOffARequestWaitsForBreakOn) {
  // scenario: standard output
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"break_off", "off still here on *Break*"},
      {"break_off_stretch", "in the stretch still on *Break*"},
      {"break_off_stretch_left_by_a_failure", "caught 53 on *Break*"},
  };
  for (const auto& [scenario, output] : cases) {
    const ChildResult r = run_scenario(scenario);
    EXPECT_EQ(r.status, 0) << scenario;
    EXPECT_EQ(r.output, output) << scenario;
  }
}

// A swallowed end takes effect again at the next statement: its text still appears, then the run
// ends with 0. A failure after it gives no report. Returning at once gives status 2, while a
// swallowed break still writes *Break* and gives 0.
TEST(EndOfRun, ACatchAllThatDoesNotRethrowStopsTheEndOnlyUntilTheNextStatement) {
  struct Case {
    const char* scenario;
    int status;
    std::string output;
  } cases[] = {
      {"swallowed_end", 0, "swallowed\r\nuntil the next statement\r\n"},
      {"swallowed_end_then_return", 2, "swallowed\r\n"},
      {"swallowed_end_then_failure", 0, "swallowed\r\n"},
      {"swallowed_break", 0, "swallowed\r\n*Break*"},
      {"swallowed_break_then_return", 0, "swallowed\r\n*Break*"},
      {"caught_end_passes", 0, ""},
  };
  for (const Case& c : cases) {
    const ChildResult r = run_scenario(c.scenario);
    EXPECT_EQ(r.status, c.status) << c.scenario;
    EXPECT_EQ(r.output, c.output) << c.scenario;
  }
}

// A failure the program catches itself leaves the run going: no report is written, and the status
// is that of a normal end.
TEST(Handler, ACaughtFailureKeepsItsCodeAndGoesToNoHandler) {
  const ChildResult r = run_scenario("caught_failure");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "caught 53 code 53\r\nthen 0\r\n");
}

TEST(Handler, LearnsThePlaceOfTheFailingCall) {
  // A helper that passes its caller's place on is reported at its caller.
  for (const char* scenario : {"failure_place", "helper_place"}) {
    const ChildResult r = run_scenario(scenario);
    EXPECT_EQ(r.status, 0) << scenario;
    EXPECT_EQ(r.output, "handled 53 here in this file\r\n") << scenario;
  }
}

TEST(EndOfRun, EndProgramAndReturnExitZeroWithoutKeyWait) {
  ChildResult r = run_scenario("end");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "bye\r\n");
  r = run_scenario("return");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "");
}

TEST(EndOfRun, ExitStatusSetByTheProgram) {
  // A normal end exits with the status the program set; a break and the
  // default failure report keep the library's own 0 and 255.
  struct Case {
    const char* scenario;
    int status;
    std::string output;  // a report's message, when report is true
    // Defaults to false, so only the rows that end in a report need to name it; the others have
    // their whole output compared.
    bool report = false;
  } cases[] = {
      {"status_end", 3, ""},
      {"status_return", 4, ""},
      {"status_set_twice", 0, ""},
      {"status_then_break", 0, "*Break*"},
      {"status_then_report", 255, "Subscript out of range", true},
      {"status_in_handler", 1, "handled 53\r\n"},
      {"status_in_handler_that_returns", 1, ""},
      // The end of redirected input ends the key wait as end_program does.
      {"status_in_handler_at_end_of_input", 1, ""},
      {"status_256", 255, "Illegal function call", true},
      {"status_minus_one", 255, "Illegal function call", true},
  };
  for (const Case& c : cases) {
    const ChildResult r = run_scenario(c.scenario, "QUENDAR ");
    EXPECT_EQ(r.status, c.status) << c.scenario;
    if (c.report) {
      // The report's line breaks and padding would be hard to see in a message, so PrintToString
      // writes the output with its control characters escaped.
      EXPECT_TRUE(std::regex_match(r.output, std::regex(report_pattern(c.output, "QUENDAR "))))
          << c.scenario << ": " << testing::PrintToString(r.output);
    } else {
      EXPECT_EQ(r.output, c.output) << c.scenario;
    }
  }
}
