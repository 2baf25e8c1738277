// The key decoder as a table of terminal byte sequences and the PC keys they
// give; the keyboard watch's special combinations; the key queue; the reader
// thread on a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "textrt/terminal/keys.h"
#include "textrt/terminal/requests.h"

using namespace textrt;
using namespace textrt::terminal;
using namespace std::chrono_literals;

namespace {

// These helpers build expected events: a character by its code, an extended key by its scan code,
// or an action that carries an empty key.
KeyEvent key(unsigned char code) { return KeyEvent{KeyAction::key, char_key(code)}; }
KeyEvent ext(unsigned char scan) { return KeyEvent{KeyAction::key, extended_key(scan)}; }
KeyEvent act(KeyAction action) { return KeyEvent{action, Key{}}; }
// Unlike the events from act, this one carries a key too, because the watch queues it as well as
// switching the echo.
const KeyEvent printer = KeyEvent{KeyAction::printer_echo, extended_key(114)};

// Feeds the bytes to a fresh decoder in one piece. The timeout then settles what is still
// undecided, such as a lone Esc; without it those bytes would stay pending and give no event.
std::vector<KeyEvent> decode(std::string_view bytes, bool then_timeout = true) {
  KeyDecoder decoder;
  std::vector<KeyEvent> out;
  decoder.feed(bytes, out);
  if (then_timeout) decoder.timeout(out);
  return out;
}

// Writes each event as [action:code/scan], to make a failed comparison readable.
std::string describe(const std::vector<KeyEvent>& events) {
  std::string s;
  for (const KeyEvent& e : events) {
    s += "[" + std::to_string(static_cast<int>(e.action)) + ":" + std::to_string(e.key.code) + "/" +
         std::to_string(e.key.scan) + "]";
  }
  return s;
}

struct DecodeCase {
  // A C string ends at its first NUL, so a NUL byte can't be a table row and is tested apart with
  // an explicit length.
  const char* bytes;
  std::vector<KeyEvent> events;
};

void check(const std::vector<DecodeCase>& cases) {
  for (const DecodeCase& c : cases) {
    const std::vector<KeyEvent> got = decode(c.bytes);
    EXPECT_EQ(got, c.events) << testing::PrintToString(std::string(c.bytes)) << " gave " << describe(got);
  }
}

// DEL and backspace both give code 8, while CR and LF stay distinct as 13 and 10. Bytes 0x03 and
// 0x1c become a break and 0x13 a pause, so none of the three arrives as a character.
TEST(KeyDecoder, SingleBytes) {
  check({
      {"a", {key('a')}},     {"Y", {key('Y')}},     {"\r", {key(13)}},          {"\n", {key(10)}},
      {"\t", {key(9)}},      {"\x7f", {key(8)}},    {"\x08", {key(8)}},         {"\x01", {key(1)}},
      {"\x03", {act(KeyAction::ctrl_break)}},   {"\x1a", {key(26)}},   {"\x1d", {key(29)}},        {"\x1f", {key(31)}},
      {"\x1c", {act(KeyAction::ctrl_break)}},       {"\x13", {act(KeyAction::pause)}},
  });
  EXPECT_EQ(decode(std::string_view("\0", 1)), (std::vector<KeyEvent>{ext(3)}));
}

// Terminals spell the same key in several ways, and each spelling must give one scan code: Home is
// 71 whether sent as ESC [ H, ESC O H, ESC [ 1 ~ or ESC [ 7 ~.
TEST(KeyDecoder, CursorAndEditingKeys) {
  check({
      {"\x1b[A", {ext(72)}}, {"\x1b[B", {ext(80)}}, {"\x1b[C", {ext(77)}}, {"\x1b[D", {ext(75)}},
      {"\x1b[H", {ext(71)}}, {"\x1b[F", {ext(79)}}, {"\x1bOA", {ext(72)}}, {"\x1bOD", {ext(75)}},
      {"\x1bOH", {ext(71)}}, {"\x1bOF", {ext(79)}}, {"\x1b[1~", {ext(71)}}, {"\x1b[7~", {ext(71)}},
      {"\x1b[4~", {ext(79)}}, {"\x1b[8~", {ext(79)}}, {"\x1b[5~", {ext(73)}}, {"\x1b[6~", {ext(81)}},
      {"\x1b[2~", {ext(82)}}, {"\x1b[3~", {ext(83)}}, {"\x1b[E", {ext(76)}}, {"\x1b[Z", {ext(15)}},
  });
}

// The numbers before the tilde have gaps (15 is followed by 17, 21 by 23), and the scan codes jump
// from 68 to 133 after F10, so neither can be computed by one plain offset. A well-formed sequence
// with an unassigned number, 25, gives nothing rather than stray characters.
TEST(KeyDecoder, FunctionKeys) {
  check({
      {"\x1bOP", {ext(59)}},   {"\x1bOQ", {ext(60)}},   {"\x1bOR", {ext(61)}},   {"\x1bOS", {ext(62)}},
      {"\x1b[11~", {ext(59)}}, {"\x1b[12~", {ext(60)}}, {"\x1b[13~", {ext(61)}}, {"\x1b[14~", {ext(62)}},
      {"\x1b[15~", {ext(63)}}, {"\x1b[17~", {ext(64)}}, {"\x1b[18~", {ext(65)}}, {"\x1b[19~", {ext(66)}},
      {"\x1b[20~", {ext(67)}}, {"\x1b[21~", {ext(68)}}, {"\x1b[23~", {ext(133)}}, {"\x1b[24~", {ext(134)}},
      {"\x1b[[A", {ext(59)}},  {"\x1b[[E", {ext(63)}},  {"\x1b[P", {ext(59)}},   {"\x1b[25~", {}},
  });
}

// The parameter after the semicolon is 1 plus a sum of bits: Shift 1, Alt 2, Ctrl 4, super 8. So 5
// is Ctrl and 7 is Ctrl with Alt, where Alt wins: 1;7D gives 155, as 1;3D does. With 9 just super
// is held, and the cursor key stays the plain 75.
TEST(KeyDecoder, ModifierParameters) {
  check({
      {"\x1b[1;5D", {ext(115)}},  {"\x1b[1;5C", {ext(116)}},  {"\x1b[1;5F", {ext(117)}},
      {"\x1b[6;5~", {ext(118)}},  {"\x1b[1;5H", {ext(119)}},  {"\x1b[5;5~", {ext(132)}},
      {"\x1b[1;5A", {ext(141)}},  {"\x1b[1;5B", {ext(145)}},  {"\x1b[2;5~", {ext(146)}},
      {"\x1b[3;5~", {ext(147)}},  {"\x1b[1;3A", {ext(152)}},  {"\x1b[1;3D", {ext(155)}},
      {"\x1b[1;2A", {ext(72)}},   {"\x1b[1;2P", {ext(84)}},   {"\x1b[1;5P", {ext(94)}},
      {"\x1b[1;3P", {ext(104)}},  {"\x1b[1;5R", {ext(96)}},   {"\x1b[15;2~", {ext(88)}},
      {"\x1b[21;5~", {ext(103)}}, {"\x1b[23;2~", {ext(135)}}, {"\x1b[24;5~", {ext(138)}},
      {"\x1b[23;3~", {ext(139)}}, {"\x1b[1;7D", {ext(155)}},  {"\x1b[1;9D", {ext(75)}},  // super: ignored
      // rxvt
      {"\x1bOd", {ext(115)}},     {"\x1bOc", {ext(116)}},     {"\x1b[5^", {ext(132)}},
      {"\x1b[8^", {ext(117)}},    {"\x1b[a", {ext(72)}},
  });
}

// Esc followed by a character is Alt with that key, and case makes no difference: x and X both
// give 45. Some literals are split in two because a hex escape would otherwise swallow a following
// digit or a letter from a to f. ESC [ and ESC O may begin longer sequences, so they count as Alt
// keys once the timeout has passed. A second Esc, or a break byte, makes the first Esc a key of
// its own.
TEST(KeyDecoder, AltLetterAndLoneEsc) {
  check({
      {"\x1bx", {ext(45)}},        {"\x1bX", {ext(45)}},         {"\x1b" "a", {ext(30)}},
      {"\x1bz", {ext(44)}},        {"\x1bq", {ext(16)}},         {"\x1b" "1", {ext(120)}},
      {"\x1b" "9", {ext(128)}},    {"\x1b" "0", {ext(129)}},     {"\x1b-", {ext(130)}},
      {"\x1b=", {ext(131)}},       {"\x1b\x7f", {ext(14)}},      {"\x1b\r", {ext(28)}},
      {"\x1bp", {printer}},        {"\x1bP", {printer}},
      {"\x1b", {key(27)}},         {"\x1b\x1b", {key(27), key(27)}},
      {"\x1b\x1b[A", {key(27), ext(72)}},
      {"\x1b[", {ext(26)}},        {"\x1bO", {ext(24)}},         {"\x1b\x03", {key(27), act(KeyAction::ctrl_break)}},
      {"\x1b\x1c", {key(27), act(KeyAction::ctrl_break)}},
  });
}

TEST(KeyDecoder, LoneEscWaitsForTheTimeout) {
  KeyDecoder decoder;
  std::vector<KeyEvent> out;
  decoder.feed("\x1b", out);
  EXPECT_TRUE(out.empty());
  // An Esc can't be decided yet, since it may be the key or the start of a sequence; pending tells
  // the caller that a timeout is due.
  EXPECT_TRUE(decoder.pending());
  decoder.feed("[", out);
  decoder.feed("B", out);
  // Three separate feeds join into one event, as when a read splits a sequence.
  EXPECT_EQ(out, std::vector<KeyEvent>{ext(80)});
  EXPECT_FALSE(decoder.pending());
  decoder.feed("\x1b", out);
  decoder.timeout(out);
  // Events are appended to the vector, so the earlier cursor key is still in front.
  EXPECT_EQ(out, (std::vector<KeyEvent>{ext(80), key(27)}));
}

// Characters are mapped through code page 437: U+00E9 gives 130. One the page lacks, such as the
// euro sign, is dropped, as are invalid bytes. A sequence broken off by an ordinary character
// loses its own bytes and not that character: 0xc3 followed by a gives just a.
TEST(KeyDecoder, Utf8TextToCodePage437) {
  check({
      {"\xc3\xa9", {key(130)}},    {"\xc3\xbc", {key(129)}},     {"\xe2\x95\x94", {key(201)}},
      {"\xc2\xa3", {key(156)}},    {"\xe2\x82\xac", {}},         {"a\xc3\xa9" "b", {key('a'), key(130), key('b')}},
      {"\xc3", {}},                {"\xc3" "a", {key('a')}},     {"\xff", {}},
  });
}

// The form is key code, then modifiers, with an optional event type after a colon. In 97;6 the 6
// is 1 + Shift 1 + Ctrl 4, so the a becomes code 1. Type 1 is a press and gives the key; type 3 is
// a release and gives nothing, or each key would arrive twice. Codes from 57358 up stand for keys
// without a character, such as locks, pause and the keypad. The row ending in a tilde is another
// spelling, with the modifier before the key code.
TEST(KeyDecoder, KittyKeys) {
  check({
      {"\x1b[27u", {key(27)}},                 {"\x1b[27;3u", {ext(1)}},
      {"\x1b[99;5u", {act(KeyAction::ctrl_break)}},                {"\x1b[97;6u", {key(1)}},
      {"\x1b[92;5u", {act(KeyAction::ctrl_break)}}, {"\x1b[115;5u", {act(KeyAction::pause)}},
      {"\x1b[97;3u", {ext(30)}},               {"\x1b[112;3u", {printer}},
      {"\x1b[49;3u", {ext(120)}},              {"\x1b[13;3u", {ext(28)}},
      {"\x1b[13;5u", {key(10)}},               {"\x1b[9;2u", {ext(15)}},
      {"\x1b[127;3u", {ext(14)}},              {"\x1b[127;5u", {key(127)}},
      {"\x1b[57359;5u", {act(KeyAction::ctrl_break)}}, {"\x1b[57362;5u", {act(KeyAction::ctrl_break)}},
      {"\x1b[57362u", {act(KeyAction::pause)}}, {"\x1b[57360;5u", {act(KeyAction::pause)}},
      {"\x1b[57361;5u", {printer}},            {"\x1b[57358u", {act(KeyAction::lock)}},
      {"\x1b[57360u", {act(KeyAction::lock)}}, {"\x1b[57399u", {key('0')}},
      {"\x1b[57414u", {key(13)}},              {"\x1b[57417u", {ext(75)}},
      {"\x1b[57420;5u", {ext(145)}},           {"\x1b[57441u", {}},
      {"\x1b[97;5:3u", {}},                    {"\x1b[97;5:1u", {key(1)}},
      {"\x1b[233u", {key(130)}},               {"\x1b[27;5;99~", {act(KeyAction::ctrl_break)}},
      {"\x1b[1;5D", {ext(115)}},               {"\x1b[91;5u", {key(27)}},
  });
}

// Answers to queries arrive on the same input as typing and must be swallowed whole. A cursor
// report ends in R just as a modified F3 does: 12;40R is dropped here, while 1;5R is a key in the
// table of modifiers.
TEST(KeyDecoder, TerminalRepliesAreNoKeys) {
  check({
      {"\x1b[?1u", {}}, {"\x1b[?62;22c", {}}, {"\x1b[>0;1;0c", {}}, {"\x1b[12;40R", {}}, {"\x1b[0n", {}},
  });
}

TEST(KeyDecoder, KeysInARowAndBrokenSequences) {
  check({
      {"ab\x1b[Ac", {key('a'), key('b'), ext(72), key('c')}},
      {"\x1b[1\x03", {act(KeyAction::ctrl_break)}},
      {"\x1b[A\x1b[B\x1bOP", {ext(72), ext(80), ext(59)}},
  });
}

// ---------------------------------------------------------------------------
// The watch

class Watch : public ::testing::Test {
 protected:
  // The requests and the key queue are shared by the whole process, so they are cleared both
  // before and after each test.
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    terminal::Requests& r = terminal::requests();
    r.break_request.store(false);
    r.paused.store(false);
    r.printer_echo.store(false);
    key_queue().clear();
  }
  // Takes the keys out as it collects them, so a second call sees just what came later.
  static std::vector<Key> queued() {
    std::vector<Key> keys;
    Key k;
    while (key_queue().pop(k)) keys.push_back(k);
    return keys;
  }
};

TEST_F(Watch, OrdinaryKeysAreQueuedInOrder) {
  watch_event(key('a'));
  watch_event(ext(72));
  EXPECT_EQ(queued(), (std::vector<Key>{char_key('a'), extended_key(72)}));
}

TEST_F(Watch, CtrlBreakRequestsABreakAndIsNeverQueued) {
  watch_event(act(KeyAction::ctrl_break));
  EXPECT_TRUE(terminal::requests().break_request.load());
  EXPECT_TRUE(queued().empty());
}

// Lock keys, Ins and a repeated pause leave the pause on. The ordinary key that ends it is used
// up, so x isn't queued and the y after it is.
TEST_F(Watch, PauseEndsWithTheNextOrdinaryKeyWhichIsConsumed) {
  watch_event(act(KeyAction::pause));
  EXPECT_TRUE(terminal::requests().paused.load());
  watch_event(ext(82));                   // Ins: swallowed
  watch_event(act(KeyAction::lock));      // a lock key
  watch_event(act(KeyAction::pause));     // the pause key again
  EXPECT_TRUE(terminal::requests().paused.load());
  EXPECT_TRUE(queued().empty());
  watch_event(key('x'));
  EXPECT_FALSE(terminal::requests().paused.load());
  EXPECT_TRUE(queued().empty());
  watch_event(key('y'));
  EXPECT_EQ(queued(), std::vector<Key>{char_key('y')});
}

// During a pause the break key merely resumes; a break request needs it pressed while nothing is
// paused.
TEST_F(Watch, CtrlBreakEndsAPauseWithoutABreakRequest) {
  watch_event(act(KeyAction::pause));
  watch_event(act(KeyAction::ctrl_break));
  EXPECT_FALSE(terminal::requests().paused.load());
  EXPECT_FALSE(terminal::requests().break_request.load());
}

// Each press flips the echo, and both presses still reach the queue as extended key 114.
TEST_F(Watch, PrinterEchoSwitchesAndPassesTheKeyOn) {
  watch_event(printer);
  EXPECT_TRUE(terminal::requests().printer_echo.load());
  watch_event(printer);
  EXPECT_FALSE(terminal::requests().printer_echo.load());
  EXPECT_EQ(queued(), (std::vector<Key>{extended_key(114), extended_key(114)}));
}

TEST(KeyQueueWait, AKeyEndsAWaitAtOnceAndWakeEndsItEmpty) {
  KeyQueue queue;
  std::thread typist([&] {
    std::this_thread::sleep_for(20ms);
    queue.push(char_key('k'));
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(queue.wait_for(5s));
  // The key comes after about 20 ms; the wide 2 s bound allows for a slow machine yet still shows
  // that the 5 s wait was cut short.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  typist.join();
  Key k;
  ASSERT_TRUE(queue.pop(k));
  EXPECT_EQ(k, char_key('k'));
  std::thread waker([&] {
    std::this_thread::sleep_for(20ms);
    queue.wake();
  });
  // False means that no key is there, whether a wake or the end of the time ended the wait.
  EXPECT_FALSE(queue.wait_for(5s));
  waker.join();
  EXPECT_FALSE(queue.wait_for(1ms));
}

// ---------------------------------------------------------------------------
// The reader thread, reading a pipe as it would the terminal

class Reader : public Watch {
 protected:
  void SetUp() override {
    Watch::SetUp();
    ASSERT_EQ(::pipe2(fds_, O_CLOEXEC), 0);
  }
  void TearDown() override {
    // The reader must be stopped before its descriptor is closed and before the queue is cleared;
    // a running thread could otherwise read a reused descriptor or queue keys into the next test.
    watch_stop();
    // A test that closes the write end itself sets it to -1, so it isn't closed twice.
    if (fds_[1] >= 0) ::close(fds_[1]);
    ::close(fds_[0]);
    Watch::TearDown();
  }
  void send(std::string_view bytes) { ASSERT_EQ(::write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  // The keys queued within the time.
  static std::vector<Key> keys_within(std::size_t count, std::chrono::milliseconds time) {
    std::vector<Key> keys;
    const auto deadline = std::chrono::steady_clock::now() + time;
    // One wait may bring fewer keys than asked for, so it repeats until the count or the deadline
    // is reached. The inner loop drains the queue and may therefore return more than count, which
    // lets a test notice surplus keys.
    while (keys.size() < count && std::chrono::steady_clock::now() < deadline) {
      key_queue().wait_for(std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now()));
      Key k;
      while (key_queue().pop(k)) keys.push_back(k);
    }
    return keys;
  }
  int fds_[2] = {-1, -1};
};

TEST_F(Reader, TypedAheadInputAndLaterInputBecomeKeys) {
  // The text passed here was typed before the watch began, so its x must come ahead of what is
  // read from the pipe. The six characters make four keys, as the last three are one cursor
  // sequence.
  watch_start(fds_[0], "x");
  send("ab\x1b[A");
  EXPECT_EQ(keys_within(4, 2000ms), (std::vector<Key>{char_key('x'), char_key('a'), char_key('b'), extended_key(72)}));
  EXPECT_TRUE(watch_running());
}

TEST_F(Reader, ALoneEscComesAfterTheTimeout) {
  watch_start(fds_[0], "");
  // Nothing follows the Esc, so the reader thread itself has to run the decoder's timeout.
  send("\x1b");
  EXPECT_EQ(keys_within(1, 2000ms), std::vector<Key>{char_key(27)});
}

TEST_F(Reader, BreakKeysRequestABreakAtOnce) {
  for (const char* typed : {"\x03", "\x1c"}) {  // Ctrl+C, Ctrl+backslash
    // The previous round left the request set, which would let this round pass without a key being
    // read.
    terminal::requests().break_request.store(false);
    watch_start(fds_[0], "");
    send(typed);
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    // The break key isn't queued, so the flag itself is checked, at least every 10 ms.
    while (!terminal::requests().break_request.load() && std::chrono::steady_clock::now() < deadline) {
      key_queue().wait_for(10ms);
    }
    EXPECT_TRUE(terminal::requests().break_request.load()) << testing::PrintToString(std::string(typed));
    EXPECT_TRUE(key_queue().empty()) << "the break key was queued";
    watch_stop();
  }
}

TEST_F(Reader, SuspendedItReadsNothingUntilResumed) {
  watch_start(fds_[0], "");
  watch_suspend();
  send("z");
  // The byte stays in the pipe during the suspension and isn't lost: the same z arrives after the
  // resume.
  EXPECT_TRUE(keys_within(1, 150ms).empty());
  watch_resume();
  EXPECT_EQ(keys_within(1, 2000ms), std::vector<Key>{char_key('z')});
}

TEST_F(Reader, EndOfTheTerminalStopsIt) {
  watch_start(fds_[0], "");
  ::close(fds_[1]);
  // Closing the sole write end gives the reader end of file; -1 tells TearDown that this is done.
  fds_[1] = -1;
  const auto deadline = std::chrono::steady_clock::now() + 2s;
  while (watch_running() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_FALSE(watch_running());
}

}  // namespace
