// The key decoder: terminal input to PC keys.
#include <string>
#include <vector>

#include "textrt/terminal/key_decoder.h"
#include "textrt/system/cp437.h"

namespace textrt::terminal {
namespace {

// ---------------------------------------------------------------------------
// PC key tables

constexpr unsigned char esc = 0x1b;

// Keys without a character code whose scan code depends on the modifiers.
enum Named { up, down, left, right, home, end, page_up, page_down, insert, del, begin, f1 };
// f1 + 0 .. f1 + 11 are F1 to F12.

struct Scans {
  // A zero means the PC has no code for that combination, and emit_named then emits nothing.
  unsigned char plain, shift, ctrl, alt;
};

// Indexed by Named, so the rows must stay in the enum's order: up is {72, 72, 141, 152}, and the
// twelve rows from index f1 are F1 to F12. A key added to the enum needs its row at the same
// place.
constexpr Scans named_scans[] = {
    {72, 72, 141, 152},   {80, 80, 145, 160},   {75, 75, 115, 155},   {77, 77, 116, 157},
    {71, 71, 119, 151},   {79, 79, 117, 159},   {73, 73, 132, 153},   {81, 81, 118, 161},
    {82, 82, 146, 162},   {83, 83, 147, 163},   {76, 76, 143, 0},     {59, 84, 94, 104},
    {60, 85, 95, 105},    {61, 86, 96, 106},    {62, 87, 97, 107},    {63, 88, 98, 108},
    {64, 89, 99, 109},    {65, 90, 100, 110},   {66, 91, 101, 111},   {67, 92, 102, 112},
    {68, 93, 103, 113},   {133, 135, 137, 139}, {134, 136, 138, 140},
};

// Modifier bits as the terminals report them (parameter - 1).
constexpr int shift_bit = 1, alt_bit = 2, ctrl_bit = 4;

// Scan codes of the letter keys, a to z.
constexpr unsigned char letter_scans[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                            49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

KeyEvent key_event(Key key) { return KeyEvent{.action = KeyAction::key, .key = key}; }
KeyEvent action_event(KeyAction action) { return KeyEvent{.action = action, .key = Key{}}; }

void emit(std::vector<KeyEvent>& out, KeyEvent event) { out.push_back(event); }

// One modifier picks the column, Alt before Ctrl before Shift. Ctrl+Shift+Left has bits 5 and
// gives 115, the Ctrl code.
void emit_named(std::vector<KeyEvent>& out, int named, int modifiers) {
  const Scans& s = named_scans[named];
  unsigned char code = s.plain;
  if ((modifiers & alt_bit) != 0) {
    code = s.alt;
  } else if ((modifiers & ctrl_bit) != 0) {
    code = s.ctrl;
  } else if ((modifiers & shift_bit) != 0) {
    code = s.shift;
  }
  // Alt with begin ends here, its code being 0.
  if (code != 0) emit(out, key_event(extended_key(code)));
}

// A modifier parameter (1 = none) as modifier bits.
int modifier_bits(int parameter) { return parameter > 1 ? (parameter - 1) & (shift_bit | alt_bit | ctrl_bit) : 0; }

// A single byte as typed without a sequence.
void emit_byte(std::vector<KeyEvent>& out, unsigned char b) {
  // Also the last step for letters from emit_ctrl and for ASCII from emit_text, so a control code
  // means the same key whether it came as a raw byte or from a numbered sequence.
  switch (b) {
    case 0x00: emit(out, key_event(extended_key(3))); return;  // Ctrl+@, the PC's Ctrl+2
    case 0x7F: emit(out, key_event(char_key(8))); return;
    case 0x03:                                                          // Ctrl+C, every Linux user's break
    case 0x1C: emit(out, action_event(KeyAction::ctrl_break)); return;  // Ctrl+backslash
    case 0x13: emit(out, action_event(KeyAction::pause)); return;       // Ctrl+S
    // Other control codes pass as characters: 0x0D is Enter and 0x09 Tab.
    default: emit(out, key_event(char_key(b))); return;
  }
}

// The scan code of the key that types c, or 0 when the table has none. Both cases of a letter
// share a key: q and Q are index 16, scan code 16.
unsigned char alt_scan(char32_t c) {
  if (c >= 'a' && c <= 'z') return letter_scans[c - 'a'];
  if (c >= 'A' && c <= 'Z') return letter_scans[c - 'A'];
  // The digit row runs 1 to 9 and then 0, so '1' is 120, '9' is 128 and '0' needs its own case,
  // 129.
  if (c >= '1' && c <= '9') return static_cast<unsigned char>(120 + (c - '1'));
  switch (c) {
    case '0': return 129;
    case '-': return 130;
    case '=': return 131;
    case '[': return 26;
    case ']': return 27;
    case ';': return 39;
    case '\'': return 40;
    case '`': return 41;
    case '\\': return 43;
    case ',': return 51;
    case '.': return 52;
    case '/': return 53;
    case 0x1b: return 1;
    case 0x7F:
    case 0x08: return 14;
    case '\r': return 28;
    case '\t': return 165;
    default: return 0;
  }
}

// Alt outranks the other modifiers: callers come here without passing on Ctrl or Shift.
void emit_alt(std::vector<KeyEvent>& out, char32_t c) {
  if (c == 'p' || c == 'P') {
    // Alt+P stands in for Ctrl+PrtSc.
    emit(out, KeyEvent{.action = KeyAction::printer_echo, .key = extended_key(scan::ctrl_print_screen)});
    return;
  }
  const unsigned char s = alt_scan(c);
  // A character without an entry in alt_scan, such as '!', yields no key.
  if (s != 0) emit(out, key_event(extended_key(s)));
}

// Letters become control codes 1 to 26 and go through emit_byte, so that Ctrl+C (3) still breaks
// and Ctrl+S (19) still pauses.
void emit_ctrl(std::vector<KeyEvent>& out, char32_t c) {
  if (c >= 'a' && c <= 'z') return emit_byte(out, static_cast<unsigned char>(c - 'a' + 1));
  if (c >= 'A' && c <= 'Z') return emit_byte(out, static_cast<unsigned char>(c - 'A' + 1));
  switch (c) {
    case '\\': return emit(out, action_event(KeyAction::ctrl_break));
    case '[': return emit(out, key_event(char_key(27)));
    case ']': return emit(out, key_event(char_key(29)));
    case '6':
    case '^': return emit(out, key_event(char_key(30)));
    case '-':
    case '_':
    case '/': return emit(out, key_event(char_key(31)));
    // The same key that emit_byte gives for a NUL byte.
    case '2':
    case '@':
    case ' ': return emit(out, key_event(extended_key(3)));
    default: return;
  }
}

// ASCII goes through emit_byte and keeps its special cases; anything else must have a code page
// 437 character, or it is dropped.
void emit_text(std::vector<KeyEvent>& out, char32_t cp) {
  if (cp < 0x80) return emit_byte(out, static_cast<unsigned char>(cp));
  const int code = system::cp437_from_code_point(cp);
  if (code > 0) emit(out, key_event(char_key(static_cast<unsigned char>(code))));
}

// Kitty's functional keys in the private use area.
constexpr char32_t kitty_caps_lock = 57358, kitty_scroll_lock = 57359, kitty_num_lock = 57360,
                   kitty_print_screen = 57361, kitty_pause = 57362, kitty_keypad_0 = 57399,
                   kitty_keypad_left = 57417, kitty_keypad_begin = 57427;

// Three adjoining ranges: 57399 to 57408 are the digits, 57409 to 57416 index keypad_text, and
// 57417 to 57427 index keypad_named. Code 57414 is index 5, Enter. The modifiers count only for
// the named keys.
void emit_kitty_keypad(std::vector<KeyEvent>& out, char32_t code, int modifiers) {
  if (code >= kitty_keypad_0 && code < kitty_keypad_0 + 10) return emit_byte(out, static_cast<unsigned char>('0' + code - kitty_keypad_0));
  static constexpr char keypad_text[] = "./*-+\r=,";
  if (code >= kitty_keypad_0 + 10 && code < kitty_keypad_left) {
    return emit_byte(out, static_cast<unsigned char>(keypad_text[code - kitty_keypad_0 - 10]));
  }
  // In the order of the protocol's codes, which differs from that of Named; each entry is an index
  // into named_scans.
  static constexpr int keypad_named[] = {left, right, up, down, page_up, page_down, home, end, insert, del, begin};
  if (code >= kitty_keypad_left && code <= kitty_keypad_begin) return emit_named(out, keypad_named[code - kitty_keypad_left], modifiers);
}

// Takes a key as code point plus modifier bits, from CSI u and from the modifyOtherKeys form
// alike. The keys in the switch come first because the range checks below would drop them: Esc,
// Enter, Tab and Backspace lie under 0x20 or are 127, and the lock keys are in the private use
// area.
void emit_kitty(std::vector<KeyEvent>& out, char32_t code, int modifiers) {
  const bool alt = (modifiers & alt_bit) != 0;
  const bool ctrl = (modifiers & ctrl_bit) != 0;
  const bool shift = (modifiers & shift_bit) != 0;
  switch (code) {
    case 27: return alt ? emit(out, key_event(extended_key(1))) : emit(out, key_event(char_key(27)));
    case 13:
      if (alt) return emit(out, key_event(extended_key(28)));
      // Ctrl+Enter is a line feed, 10, as on the PC.
      return emit(out, key_event(char_key(ctrl ? 10 : 13)));
    case 9:
      if (alt) return emit(out, key_event(extended_key(165)));
      if (ctrl) return emit(out, key_event(extended_key(148)));
      if (shift) return emit(out, key_event(extended_key(15)));
      return emit(out, key_event(char_key(9)));
    case 8:
    case 127:
      if (alt) return emit(out, key_event(extended_key(14)));
      // Sent directly, since emit_byte would turn 127 back into 8.
      return emit(out, key_event(char_key(ctrl ? 127 : 8)));
    case kitty_caps_lock: return emit(out, action_event(KeyAction::lock));
    // On the PC keyboard Ctrl+Scroll Lock is Break and Ctrl+Num Lock is Pause.
    case kitty_scroll_lock: return emit(out, action_event(ctrl ? KeyAction::ctrl_break : KeyAction::lock));
    case kitty_num_lock: return emit(out, action_event(ctrl ? KeyAction::pause : KeyAction::lock));
    case kitty_print_screen:
      if (ctrl) emit(out, KeyEvent{.action = KeyAction::printer_echo, .key = extended_key(scan::ctrl_print_screen)});
      return;
    case kitty_pause: return emit(out, action_event(ctrl ? KeyAction::ctrl_break : KeyAction::pause));
    default: break;
  }
  // Must precede the next check: the keypad codes start at 0xE037, inside the range that it
  // discards.
  if (code >= kitty_keypad_0 && code <= kitty_keypad_begin) return emit_kitty_keypad(out, code, modifiers);
  if (code >= 0xE000 && code <= 0xF8FF) return;  // other functional keys: F13 on, media, modifiers
  if (code < 0x20) return;
  // Alt is tested before Ctrl, so Ctrl+Alt+A gives the Alt+A key.
  if (alt) return emit_alt(out, code);
  if (ctrl) return emit_ctrl(out, code);
  // The protocol reports the unshifted key, so Shift+A arrives as 97 and is raised to 65 here.
  if (shift && code >= 'a' && code <= 'z') code -= 'a' - 'A';
  emit_text(out, code);
}

// The numbers of a CSI parameter string; a ':' sub-parameter is kept apart
// for the event type of kitty keys.
struct Parameters {
  // The first four fields are kept; later ones are counted but not stored. The given flags tell an
  // omitted number from a written 0.
  int values[4] = {0, 0, 0, 0};
  bool given[4] = {false, false, false, false};
  // At least 1, even for an empty string.
  int count = 0;
  int event_type = 1;  // kitty: 1 press, 2 repeat, 3 release
  char prefix = 0;     // '?', '>', '<' or '=' of replies
};

// Splits at ';' into fields and at ':' into sub-parameters. "97:65;5:3" gives values 97 and 5 and
// event type 3; the 65 is dropped. Characters that are neither digits nor separators are skipped.
Parameters parse_parameters(std::string_view p) {
  Parameters result;
  if (!p.empty() && (p[0] == '?' || p[0] == '>' || p[0] == '<' || p[0] == '=')) {
    result.prefix = p[0];
    p.remove_prefix(1);
  }
  int field = 0;
  int sub = 0;
  int number = 0;
  bool digits = false;
  // Called at each separator and at the end. It keeps a field's first number, and from the second
  // field also the second number, the event type.
  auto store = [&] {
    if (field < 4 && sub == 0 && digits) {
      result.values[field] = number;
      result.given[field] = true;
    }
    if (field == 1 && sub == 1 && digits) result.event_type = number;
  };
  for (char c : p) {
    if (c >= '0' && c <= '9') {
      // Capped at the highest Unicode code point, so a long run of digits cannot overflow the int.
      number = std::min(number * 10 + (c - '0'), 0x10FFFF);
      digits = true;
    } else if (c == ':') {
      store();
      ++sub;
      number = 0;
      digits = false;
    } else if (c == ';') {
      store();
      ++field;
      sub = 0;
      number = 0;
      digits = false;
    }
  }
  // The last number has no separator after it to store it.
  store();
  result.count = field + 1;
  return result;
}

// The Named index for the number in CSI n ~, or -1. The function key numbers skip 16 and 22, hence
// the separate ranges: 15 is F5, 17 is F6, 21 is F10 and 23 is F11.
int tilde_named(int n) {
  switch (n) {
    case 1: case 7: return home;
    case 2: return insert;
    case 3: return del;
    case 4: case 8: return end;
    case 5: return page_up;
    case 6: return page_down;
    case 11: case 12: case 13: case 14: case 15: return f1 + (n - 11);
    case 17: case 18: case 19: case 20: case 21: return f1 + 5 + (n - 17);
    case 23: return f1 + 10;
    case 24: return f1 + 11;
    default: return -1;
  }
}

// Shared by the CSI and SS3 forms; -1 for a letter that names no key.
int letter_named(char final) {
  switch (final) {
    case 'A': return up;
    case 'B': return down;
    case 'C': return right;
    case 'D': return left;
    case 'H': return home;
    case 'F': return end;
    case 'E': return begin;
    case 'P': return f1;
    case 'Q': return f1 + 1;
    case 'R': return f1 + 2;
    case 'S': return f1 + 3;
    default: return -1;
  }
}

// The final byte selects the form, and the second number holds the modifiers: "1;5" with final A
// has bits 4, Ctrl, so Ctrl+Up, scan code 141.
void emit_csi(std::vector<KeyEvent>& out, std::string_view params, char final) {
  const Parameters p = parse_parameters(params);
  if (p.prefix != 0) return;  // a terminal's reply, not a key
  const int modifiers = modifier_bits(p.given[1] ? p.values[1] : 1);
  if (final == 'u') {
    // A release yields nothing, while a repeat counts as another press.
    if (p.event_type == 3 || !p.given[0]) return;
    return emit_kitty(out, static_cast<char32_t>(p.values[0]), modifiers);
  }
  if (final == '~' || final == '^' || final == '$' || final == '@') {
    const int n = p.given[0] ? p.values[0] : 0;
    // The form is 27;modifier;code: "27;5;9~" is Ctrl+Tab, scan code 148.
    if (n == 27 && p.given[2]) return emit_kitty(out, static_cast<char32_t>(p.values[2]), modifiers);  // modifyOtherKeys
    // Here the final byte carries the modifier: "5^" is Ctrl+Page Up, scan code 132.
    int extra = 0;  // rxvt's modified forms
    if (final == '^') extra = ctrl_bit;
    if (final == '$') extra = shift_bit;
    if (final == '@') extra = ctrl_bit | shift_bit;
    const int named = tilde_named(n);
    if (named >= 0) emit_named(out, named, modifiers | extra);
    return;
  }
  if (final == 'Z') return emit(out, key_event(extended_key(15)));  // Shift+Tab
  // Only without a number; the arrows with Shift held.
  if (final >= 'a' && final <= 'd' && p.count == 1 && !p.given[0]) {
    static constexpr int rxvt_shifted[] = {up, down, right, left};
    return emit_named(out, rxvt_shifted[final - 'a'], shift_bit);
  }
  // A cursor position report "row;column R" looks like a modified F3, which
  // terminals send as "1;m R": any other first number is a report.
  if (final == 'R' && p.given[0] && p.values[0] != 1) return;
  const int named = letter_named(final);
  if (named >= 0) emit_named(out, named, modifiers);
}

// Unlike CSI, the modifier is the first number: ESC O 5 P is Ctrl+F1, scan code 94.
void emit_ss3(std::vector<KeyEvent>& out, std::string_view params, char final) {
  const Parameters p = parse_parameters(params);
  const int modifiers = modifier_bits(p.given[0] ? p.values[0] : 1);
  if (final >= 'a' && final <= 'd') {
    static constexpr int rxvt_ctrl[] = {up, down, right, left};
    return emit_named(out, rxvt_ctrl[final - 'a'], ctrl_bit);
  }
  if (final == 'M') return emit_byte(out, '\r');
  if (final == 'X') return emit_byte(out, '=');
  if (final >= 'j' && final <= 'y') {
    // One character for each letter from j to y: p is '0' and y is '9'.
    static constexpr char keypad[] = "*+,-./0123456789";
    return emit_byte(out, static_cast<unsigned char>(keypad[final - 'j']));
  }
  const int named = letter_named(final);
  if (named >= 0) emit_named(out, named, modifiers);
}

}  // namespace

// ---------------------------------------------------------------------------
// The decoder

void KeyDecoder::feed(std::string_view bytes, std::vector<KeyEvent>& out) {
  for (char c : bytes) feed(static_cast<unsigned char>(c), out);
}

// A character or sequence already begun gets the byte first; only then can the byte start
// something new.
void KeyDecoder::feed(unsigned char b, std::vector<KeyEvent>& out) {
  using Step = system::Utf8Reader::Step;
  if (utf8_.under_way()) {
    // When the character still needs bytes, the return below waits for the next call.
    const Step step = utf8_.read(b);
    if (step == Step::character) emit_text(out, utf8_.code_point());
    // A broken sequence is dropped, and the byte that broke it read afresh.
    if (step != Step::bad_before) return;
  }
  if (!sequence_.empty()) return feed_sequence(b, out);
  if (b == esc) {
    // Held back, since this may be the Esc key, an Alt combination or the start of a sequence; the
    // next byte or timeout decides.
    sequence_.assign(1, static_cast<char>(esc));
    return;
  }
  if (b < 0x80) return emit_byte(out, b);
  (void)utf8_.read(b);  // a lead byte; one that begins no character is dropped
}

// The held text starts with ESC, then '[' or 'O', then parameter bytes. Every path that completes
// or abandons it clears sequence_ before another byte is read.
void KeyDecoder::feed_sequence(unsigned char b, std::vector<KeyEvent>& out) {
  if (sequence_.size() == 1) {
    if (b == '[' || b == 'O') {
      sequence_ += static_cast<char>(b);
      return;
    }
    sequence_.clear();
    if (b == esc) {
      // Esc, then perhaps the start of a sequence.
      emit(out, key_event(char_key(27)));
      // The second Esc stays open: ESC ESC [ A is Esc and then Up.
      sequence_.assign(1, static_cast<char>(esc));
      return;
    }
    // A terminal sends Alt+key as ESC and the key's byte, so ESC a is Alt+A. '[' and 'O' were
    // taken above as introducers; timeout recovers those two.
    if (b == 0x7F || b == 0x08 || b == '\r' || b == '\t' || (b >= 0x20 && b < 0x7F)) return emit_alt(out, b);
    // Esc followed quickly by a control or a non-ASCII byte: two keys.
    emit(out, key_event(char_key(27)));
    return feed(b, out);
  }
  const bool csi = sequence_[1] == '[';
  // Tested before the final bytes, because '[' lies in their range and would end the sequence
  // here.
  if (csi && sequence_.size() == 2 && b == '[') {
    sequence_ += '[';  // the Linux console's F1 to F5: ESC [ [ A to E
    return;
  }
  if (csi && sequence_.size() == 3 && sequence_[2] == '[') {
    sequence_.clear();
    if (b >= 'A' && b <= 'E') emit_named(out, f1 + (b - 'A'), 0);
    return;
  }
  // CSI accepts the whole range 0x20 to 0x3F, SS3 just digits, ':' and ';'.
  if (b >= 0x20 && b <= 0x3F && (csi || (b >= '0' && b <= ';'))) {
    // Bounds the memory a sequence can take. Further parameter bytes are swallowed, and the
    // sequence still waits for its final byte.
    if (sequence_.size() < 40) {
      sequence_ += static_cast<char>(b);
    }
    return;
  }
  if (b >= 0x40 && b <= 0x7E) {
    // Moved to a local that outlives params, which points into it. The clear is needed because a
    // moved-from string has no specified content.
    const std::string sequence = std::move(sequence_);
    sequence_.clear();
    const std::string_view params = std::string_view(sequence).substr(2);
    if (csi) {
      emit_csi(out, params, static_cast<char>(b));
    } else {
      emit_ss3(out, params, static_cast<char>(b));
    }
    return;
  }
  // Anything else breaks the sequence off; the byte counts on its own.
  sequence_.clear();
  // With sequence_ empty, feed cannot come back here with the same byte. An ESC in mid-sequence
  // thus drops the old sequence and begins a new one.
  feed(b, out);
}

// Settles what is held when no further byte is to be waited for: a lone ESC is the Esc key, ESC [
// is Alt+[ (scan code 26) and ESC O is Alt+O (24).
void KeyDecoder::timeout(std::vector<KeyEvent>& out) {
  if (sequence_ == "\x1b") {
    emit(out, key_event(char_key(27)));
  } else if (sequence_ == "\x1b[" || sequence_ == "\x1bO") {
    emit_alt(out, static_cast<unsigned char>(sequence_[1]));
  }
  // A longer unfinished sequence and a half-read character are dropped without a key.
  sequence_.clear();
  utf8_.reset();
}

}  // namespace textrt::terminal
