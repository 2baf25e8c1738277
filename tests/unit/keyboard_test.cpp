// poll_key: the keys typed in order, none when none waits, and redirected
// input byte by byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "textrt/terminal/renderer.h"
#include "textrt/terminal/requests.h"
#include "textrt/terminal/terminal.h"
#include "textrt/probe/screen_probe.h"
#include "textrt/textrt.h"
#include "scripted_keys.h"
#include "test_support.h"

using namespace textrt;
using terminal::Key;
using namespace scripted_keys;

namespace {

TEST(PollKey, ReturnsKeysInOrderAndEmptyWhenNoneWaits) {
  probe::reset();
  EXPECT_EQ(poll_key().str(), "");
  script(up, "y", ch(1));
  // An extended key is two bytes, NUL and then the scan code (0x48 is 72, cursor up). The explicit
  // length is needed because a plain literal would end at the NUL.
  EXPECT_EQ(poll_key().str(), std::string("\0\x48", 2));
  EXPECT_EQ(poll_key().str(), "y");
  EXPECT_EQ(poll_key().str(), "\x01");
  EXPECT_EQ(poll_key().str(), "");
}

TEST(PollKey, RedirectedInputGivesItsBytesOneByOne) {
  Pipe in(std::string("y\0\x1b", 3));
  in.close_write_end();
  // With no console on stdin, poll_key reads the pipe. NUL and Esc then come as plain single bytes
  // and start no key sequence.
  probe::reset({.stdin_console = false, .input_fd = in.read_end()});
  EXPECT_EQ(poll_key().str(), "y");
  EXPECT_EQ(poll_key().str(), std::string(1, '\0'));
  EXPECT_EQ(poll_key().str(), "\x1b");
}

}  // namespace
