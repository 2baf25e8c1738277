// The marks that say where lines end, found many bytes at a time, against
// the rule written out byte by byte.
#include "textrt/internal/line_marks.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

using namespace textrt;

namespace {

// The marks of buffer[from, to) by the rule: NUL, CR, Ctrl-Z, and LF but
// right after a CR (the byte before from counts).
std::vector<std::uint32_t> marks_by_rule(const unsigned char* buffer, std::size_t from, std::size_t to) {
  std::vector<std::uint32_t> marks;
  for (std::size_t i = from; i < to; ++i) {
    const unsigned char c = buffer[i];
    const bool lf_after_cr = c == '\n' && buffer[i - 1] == '\r';
    if ((c == 0 || c == '\r' || c == 0x1a || c == '\n') && !lf_after_cr) marks.push_back(static_cast<std::uint32_t>(i));
  }
  return marks;
}

TEST(LineMarks, EveryPlaceOfEverySliceFollowsTheRule) {
  std::mt19937 random(7);
  // A buffer as files have it: a byte 0 before it, and room after it.
  std::vector<unsigned char> store(32 + detail::mark_slice + 64, 0);
  unsigned char* buffer = store.data() + 32;
  std::vector<std::uint32_t> marks(detail::mark_room);
  std::vector<unsigned char> capitals(detail::mark_slice + 64);
  const std::string dense("\r\n\0\x1a\t a", 7);
  for (int round = 0; round < 400; ++round) {
    for (std::size_t i = 0; i < detail::mark_slice; ++i) {
      buffer[i] = round % 2 == 0 ? static_cast<unsigned char>(random()) : static_cast<unsigned char>(dense[random() % 7]);
    }
    const std::size_t from = round % 5 == 0 ? 0 : random() % 200;
    const std::size_t to = detail::mark_slice - (round % 3 == 0 ? 0 : random() % 100);
    const bool with_capitals = round % 2 == 1;
    const std::size_t n = detail::find_marks(buffer, from, to, marks.data(), with_capitals ? capitals.data() : nullptr);
    EXPECT_EQ(std::vector<std::uint32_t>(marks.begin(), marks.begin() + static_cast<std::ptrdiff_t>(n)),
              marks_by_rule(buffer, from, to))
        << "round " << round << " from " << from << " to " << to;
    if (with_capitals) {
      for (std::size_t i = from; i < to; ++i) {
        const unsigned char c = buffer[i];
        ASSERT_EQ(capitals[i], c >= 'a' && c <= 'z' ? c - 32 : c) << "round " << round << " at " << i;
      }
    }
  }
}

}  // namespace
