// Texts: byte strings of 0 to 32767 bytes, the one string type of textrt.
#pragma once

#include "textrt/place.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace textrt {

using Int16 = std::int16_t;

// The longest text there is.
inline constexpr std::size_t max_text_length = 32767;

// The room all live texts may take together. Small texts live inside the
// Text itself and take none of it; larger ones take their allocation. An
// operation that needs a new text past this room raises
// Code::out_of_string_space (14).
inline constexpr std::size_t text_space_bytes = 16 * 1024 * 1024;

// Bytes of text storage in use right now (for tests and the curious).
std::size_t text_space_used();

// A buffer that lends its bytes to texts, and the way its texts are made
// (the library's own).
struct SharedBytes;
struct TextLending;

// A text value. Any byte may occur, 0 included; the bytes have no
// terminator. Building one longer than 32767 bytes raises
// Code::illegal_function_call (5). A text is code page 437: its bytes are
// what the screen draws; host_text.h converts UTF-8 to it and back.
class Text {
 public:
  Text() noexcept {}
  Text(const char* bytes, Place where = Place::current());
  Text(std::string_view bytes, Place where = Place::current());
  // From a std::string, so that one passes where a Text is taken.
  Text(const std::string& bytes, Place where = Place::current()) : Text(std::string_view(bytes), where) {}
  Text(const char* bytes, std::size_t count, Place where = Place::current());
  Text(const Text& other);
  Text(Text&& other) noexcept : size_(other.size_), room_(other.room_), store_(moved_store(other)) {
    other.size_ = 0;
    other.room_ = 0;
  }
  Text& operator=(const Text& other);
  Text& operator=(Text&& other) noexcept {
    if (this != &other) {
      if (room_ != 0) give_block();
      size_ = other.size_;
      room_ = other.room_;
      store_ = moved_store(other);
      other.size_ = 0;
      other.room_ = 0;
    }
    return *this;
  }
  ~Text() {
    if (room_ != 0) give_block();
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const char* data() const { return room_ != 0 ? store_.far.block : store_.inside; }
  unsigned char byte(std::size_t index) const { return static_cast<unsigned char>(data()[index]); }
  std::string_view view() const { return {data(), size_}; }
  std::string str() const { return std::string(view()); }
  // To a std::string or std::string_view (a view of the text's own bytes,
  // valid while the text lives unchanged).
  explicit operator std::string() const { return str(); }
  operator std::string_view() const { return view(); }

  // Byte-for-byte equality, for tests and library code; programs use compare_text.
  friend bool operator==(const Text& a, const Text& b) { return a.view() == b.view(); }
  // Works through the whole room of the text it is given.
  friend Text upper_case(Text&& s, Place where);

  // Library use: a text of size bytes whose bytes the caller writes at once
  // through mutable_data(); append bytes in place, raising
  // Code::illegal_function_call (5) past 32767 bytes; change bytes in place.
  static Text of_size(std::size_t size, Place where = Place::current());
  void append(std::string_view bytes, Place where = Place::current());
  // A line upper-cased from the capitals its buffer made is first copied
  // into a block of its own (those capitals may be on their way to a file),
  // raising Code::out_of_string_space (14) when there is no memory for it.
  char* mutable_data() {
    if (room_ >= capitals_room) [[unlikely]] make_writable();
    return room_ != 0 ? store_.far.block : store_.inside;
  }
  // Library use: a text of the size bytes at bytes, which the buffer owner
  // lends: no copy is made. The bytes become the text's own, and stay as
  // they are while it lives (the lender never writes them again); 256 bytes
  // past them may be read. A text of up to 15 bytes, or one the text space
  // has no room for, is made as any other, raising Code::out_of_string_space
  // (14) at where.
  static Text lent(SharedBytes& owner, const char* bytes, std::size_t size, const Place& where);
  // Library use: how many bytes from data() on may be read, the text's own
  // and those after them in its room (at least its size).
  std::size_t readable() const { return room_ == 0 ? inside_room + 1 : room_ >= capitals_room ? size_ + 256 : room_; }
  // Library use: the buffer whose capitals this text's bytes are, bytes
  // that nothing writes again while the buffer lives (see upper_case); null
  // for any other text.
  SharedBytes* settled_lender() const { return room_ == capitals_room ? store_.far.lender : nullptr; }

 private:
  friend struct TextLending;

  // Texts of up to this many bytes live inside the value.
  static constexpr std::size_t inside_room = 15;

  // Makes room for size bytes (size_ set, the bytes not yet written): inside
  // the value, or a block taken from the text space.
  void make_room(std::size_t size);
  // Takes a block for size bytes, more than fit inside (room_ set): one
  // given back before, else a new one of room bytes.
  void take_block(std::size_t size);
  // Takes a block of room bytes given back before, if there is one and the
  // text space has the room; false, with nothing taken, otherwise.
  bool take_kept_block(std::size_t room) noexcept;
  // What the constructors from bytes do: count bytes copied from bytes.
  void make_from(const char* bytes, std::size_t count, const Place& where);
  void take_new_block(std::size_t room);
  void give_block() noexcept;
  // Sets size_, storing it with room_ in one store.
  void set_size(std::size_t size) noexcept;
  // Sets the place of the bytes and their lender in one store.
  void set_far(char* block, SharedBytes* lender) noexcept;

  union Store;
  // What a move takes of other's store: all of it, as one load. Whatever
  // makes a text stores the place of its bytes and their lender in one
  // store (set_far), so that the load need not wait for two.
  static Store moved_store(const Text& other) noexcept { return other.store_; }

  // The room_ of a text whose bytes a buffer lends: as they were read,
  // maybe changed since, or the buffer's capitals of them (which no one
  // changes: a text of them that is written to takes a copy first).
  static constexpr std::uint32_t lent_room = 0xffffffff;
  static constexpr std::uint32_t changed_lent_room = 0xfffffffe;
  static constexpr std::uint32_t capitals_room = 0xfffffffd;
  // What mutable_data does first for lent bytes: marks them changed, or
  // copies the capitals into a block of the text's own.
  void make_writable();
  // Gives back the bytes a buffer lent.
  void give_lent() noexcept;
  // upper_case of a text whose lent bytes are as they were read: true when
  // their capitals were there to take.
  static bool took_capitals(Text& s) noexcept;

  std::uint32_t size_ = 0;
  // Bytes of the block on the text space; 0 while the bytes are inside;
  // lent_room, changed_lent_room or capitals_room while a buffer lends them.
  std::uint32_t room_ = 0;
  union Store {
    char inside[inside_room + 1];
    struct Far {
      char* block;          // the bytes, in a block or a buffer that lends them
      SharedBytes* lender;  // the buffer, when it lends them
    } far;
  } store_{};
};


// The operations on texts: each returns a new text and changes none of
// its arguments; a result past 32767 bytes raises
// Code::illegal_function_call (5), one past the room of all texts
// Code::out_of_string_space (14).
Int16 text_length(const Text& s);
// The bytes of a, then those of b.
Text join_text(const Text& a, const Text& b, Place where = Place::current());
// -1 when a is the lesser, 0 when equal, 1 when a is the greater: byte by
// byte, unsigned, then by length.
Int16 compare_text(const Text& a, const Text& b);
// A copy with a to z in capitals; no other byte changes.
Text upper_case(const Text& s, Place where = Place::current());
// The same, made in the bytes of s itself (line = upper_case(std::move(line))):
// no new text is made, so it never fails.
Text upper_case(Text&& s, Place where = Place::current());
// Without the leading, or the trailing, spaces (byte 32 alone).
Text trim_leading(const Text& s, Place where = Place::current());
Text trim_trailing(const Text& s, Place where = Place::current());
// The first, or the last, n bytes; all of s when n is at least its length.
// Raises Code::illegal_function_call (5) for a negative n.
Text left_part(const Text& s, Int16 n, Place where = Place::current());
Text right_part(const Text& s, Int16 n, Place where = Place::current());
// The position (from 1) of the first pattern in s, 0 when there is none
// (also for an empty s); 1 for an empty pattern in a text that is not.
Int16 find_text(const Text& s, const Text& pattern);
// n copies of the first byte of c. Raises Code::illegal_function_call (5)
// for an empty c or a negative n.
Text repeat_char(Int16 n, const Text& c, Place where = Place::current());
// The one-byte text of a code 0 to 255. Raises Code::illegal_function_call
// (5) for a code outside them.
Text char_from_code(Int16 code, Place where = Place::current());

}  // namespace textrt
