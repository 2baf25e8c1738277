// What a standard stream carries: a terminal, a Linux file or pipe (UTF-8),
// or the DOS byte stream (the interpreter's > and >>, marked by the file's
// identity, or TEXTRT_STREAMS=dos), and DOS text and host names as each
// takes them.
#include "textrt/system/stream_text.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "test_support.h"

using textrt::system::StreamText;
namespace sys = textrt::system;

namespace {

// A setting for the life of the object, and as it was afterwards.
class Setting {
 public:
  // A null value removes the variable, while an empty string sets it to empty; the cases below
  // need both. The old value is copied into a string because the pointer from getenv may not
  // survive the setenv that follows.
  Setting(const char* name, const char* value) : name_(name) {
    const char* before = std::getenv(name);
    had_ = before != nullptr;
    if (had_) before_ = before;
    if (value == nullptr) {
      unsetenv(name);
    } else {
      setenv(name, value, 1);
    }
  }
  // had_ tells a variable that was unset from one that was empty, so the first is removed again
  // and the second gets its empty value back.
  ~Setting() {
    if (had_) {
      setenv(name_, before_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // A copy would restore the variable a second time, perhaps over a later setting.
  Setting(const Setting&) = delete;
  Setting& operator=(const Setting&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object.
  const char* name_;
  bool had_ = false;
  std::string before_;
};

// Where a descriptor is open.
enum class Open { pipe, file, other_file_marked, terminal };

struct Case {
  const char* what;
  Open open;
  const char* setting;  // TEXTRT_STREAMS, or nullptr
  bool marked;          // the interpreter's mark names the file fd is open on
  StreamText expected;
};

// Each row changes one thing against its neighbours: the setting counts only as exactly "dos", a
// mark counts only for the very file it names, and a terminal stays a terminal whatever the
// setting says.
const std::vector<Case> cases = {
    {"a pipe", Open::pipe, nullptr, false, StreamText::host},
    {"a file", Open::file, nullptr, false, StreamText::host},
    {"a pipe, TEXTRT_STREAMS=dos", Open::pipe, "dos", false, StreamText::dos},
    {"a file, TEXTRT_STREAMS=dos", Open::file, "dos", false, StreamText::dos},
    {"a pipe, TEXTRT_STREAMS=utf-8", Open::pipe, "utf-8", false, StreamText::host},
    {"a pipe, TEXTRT_STREAMS empty", Open::pipe, "", false, StreamText::host},
    {"a pipe, TEXTRT_STREAMS=DOS", Open::pipe, "DOS", false, StreamText::host},
    {"the file the interpreter's > made", Open::file, nullptr, true, StreamText::dos},
    {"the same pipe, marked", Open::pipe, nullptr, true, StreamText::dos},
    {"another file than the one marked", Open::other_file_marked, nullptr, true, StreamText::host},
    {"a terminal", Open::terminal, nullptr, false, StreamText::terminal},
    {"a terminal, TEXTRT_STREAMS=dos", Open::terminal, "dos", false, StreamText::terminal},
};

TEST(StreamText, WhatAStreamCarries) {
  TempFolder folder;
  for (const Case& c : cases) {
    Setting streams(sys::streams_setting, c.setting);
    // Clears a mark inherited from the environment. Its destructor also undoes the plain setenv
    // further down, so no row's mark reaches the next, even when an ASSERT leaves early.
    Setting mark(sys::dos_redirection_variable, nullptr);
    int fd = -1;
    int other = -1;
    Pipe pipe;
    int controller = -1;
    switch (c.open) {
      case Open::pipe: fd = pipe.write_end(); break;
      case Open::file: fd = ::open((folder.path() + "/OUT.TXT").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644); break;
      case Open::other_file_marked:
        fd = ::open((folder.path() + "/OUT.TXT").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        other = ::open((folder.path() + "/OTHER.TXT").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        break;
      case Open::terminal:
        // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal. The
        // other side can be opened only after grantpt and unlockpt.
        controller = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(controller, 0);
        ASSERT_EQ(::grantpt(controller), 0);
        ASSERT_EQ(::unlockpt(controller), 0);
        fd = ::open(::ptsname(controller), O_RDWR | O_NOCTTY | O_CLOEXEC);
        break;
    }
    ASSERT_GE(fd, 0) << c.what;
    // The mark is made from an open descriptor, so it must wait until the files are open. With
    // other open, it names OTHER.TXT while fd is on OUT.TXT, and the stream must stay host.
    if (c.marked) setenv(sys::dos_redirection_variable, sys::dos_redirection_mark(other >= 0 ? other : fd).c_str(), 1);
    EXPECT_EQ(sys::stream_text_of(fd), c.expected) << c.what;
    // The pipe's write end belongs to the Pipe object; what the row opened itself is closed here.
    if (c.open != Open::pipe) ::close(fd);
    if (other >= 0) ::close(other);
    if (controller >= 0) ::close(controller);
  }
}

TEST(StreamText, DosTextAndHostNamesAsEachStreamTakesThem) {
  struct Row {
    StreamText stream;
    std::string dos_text;
    std::string host_name;
    std::string dos_text_for;
    std::string host_name_for;
  };
  // Bytes of DOS text are code page 437: 90 is É, C3 89 in UTF-8, and é goes the other way to 82.
  // A character the page lacks becomes one question mark, not one per byte: the three bytes E6 97
  // A5 give "?.zip". In host names, a carriage return, the stray byte E9 and the direction
  // override U+202E each become a question mark too.
  const std::vector<Row> rows = {
      {StreamText::host, "CAF\x90R~G8.ZIP", "Caf\xc3\xa9 Racer 177.ZIP", "CAF\xc3\x89R~G8.ZIP", "Caf\xc3\xa9 Racer 177.ZIP"},
      {StreamText::terminal, "\xc9\xcd\xbb", "\xe6\x97\xa5.zip", "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97", "\xe6\x97\xa5.zip"},
      {StreamText::dos, "CAF\x90R~G8.ZIP", "Caf\xc3\xa9 Racer 177.ZIP", "CAF\x90R~G8.ZIP", "Caf\x82 Racer 177.ZIP"},
      {StreamText::dos, "\xc9\xcd\xbb", "\xe6\x97\xa5.zip", "\xc9\xcd\xbb", "?.zip"},
      // A plain name whose bytes stand for C2 9B (U+009B, CSI, in UTF-8): its
      // characters in UTF-8, never the control.
      {StreamText::host, "\xc2\x9b.ZIP", "\xe2\x94\xac\xc2\xa2.ZIP", "\xe2\x94\xac\xc2\xa2.ZIP", "\xe2\x94\xac\xc2\xa2.ZIP"},
      {StreamText::host, "EVILA~V4.ZIP", "evil\rArchive:  FAKE.ZIP.zip", "EVILA~V4.ZIP", "evil?Archive:  FAKE.ZIP.zip"},
      {StreamText::dos, "EVILA~V4.ZIP", "evil\rArchive:  FAKE.ZIP.zip", "EVILA~V4.ZIP", "evil?Archive:  FAKE.ZIP.zip"},
      {StreamText::host, "X.ZIP", "caf\xe9 \xe2\x80\xae.zip", "X.ZIP", "caf? ?.zip"},
  };
  // The two conversions are independent; a row only pairs them for one kind of stream.
  for (const Row& r : rows) {
    EXPECT_EQ(sys::dos_text_for(r.stream, r.dos_text), r.dos_text_for) << r.dos_text;
    EXPECT_EQ(sys::host_name_for(r.stream, r.host_name), r.host_name_for) << r.host_name;
  }
}

}  // namespace
