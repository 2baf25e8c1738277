// Marks: the places of the bytes a line's reading looks at (NUL, CR, Ctrl-Z,
// and LF but right after a CR) in a slice of a file's buffer, found many
// bytes at a time where the processor allows.
#include "textrt/internal/line_marks.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace textrt::detail {
namespace {

// The marks of 64 bytes from the bits of their special bytes, their line
// feeds and their carriage returns; carry is whether the byte before them is
// a carriage return, and becomes whether their last one is.
[[gnu::always_inline]] inline std::uint64_t marks_of(std::uint64_t special, std::uint64_t lf, std::uint64_t cr,
                                                     std::uint64_t& carry) {
  const std::uint64_t after_cr = cr << 1 | carry;
  carry = cr >> 63;
  return special & ~(lf & after_cr);
}

// Writes the places (offset + i) of the set bits of bits to out, lowest
// first, and gives their number. Two places are written whatever the
// count, so that the usual case takes no branch of its own: those past the
// count are garbage that the next places overwrite.
template <typename Count, typename Lowest>
[[gnu::always_inline]] inline std::size_t put_places(std::uint64_t bits, std::size_t offset, std::uint32_t* out,
                                                      Count count, Lowest lowest) {
  const std::size_t n = count(bits);
  out[0] = static_cast<std::uint32_t>(offset + lowest(bits));
  bits &= bits - 1;
  out[1] = static_cast<std::uint32_t>(offset + lowest(bits));
  bits &= bits - 1;
  for (std::size_t i = 2; i < n; ++i) {
    out[i] = static_cast<std::uint32_t>(offset + lowest(bits));
    bits &= bits - 1;
  }
  return n;
}

bool carry_into(const unsigned char* buffer, std::size_t from) {
  return from > 0 && buffer[from - 1] == carriage_return;
}

std::size_t find_marks_bytewise(const unsigned char* buffer, std::size_t from, std::size_t to, std::uint32_t* out) {
  std::size_t n = 0;
  bool after_cr = carry_into(buffer, from);
  for (std::size_t i = from; i < to; ++i) {
    const unsigned char c = buffer[i];
    if (special_bytes[c] && !(c == line_feed && after_cr)) out[n++] = static_cast<std::uint32_t>(i);
    after_cr = c == carriage_return;
  }
  return n;
}

#ifdef __SSE2__
// Sixty-four bytes at a time.
std::size_t find_marks_sse2(const unsigned char* buffer, std::size_t from, std::size_t to, std::uint32_t* out) {
  const __m128i nul = _mm_setzero_si128();
  const __m128i lf = _mm_set1_epi8(static_cast<char>(line_feed));
  const __m128i cr = _mm_set1_epi8(static_cast<char>(carriage_return));
  const __m128i eof = _mm_set1_epi8(static_cast<char>(end_of_data));
  struct Bits {
    std::uint64_t special, lf, cr;
  };
  auto bits_of_16 = [&](const unsigned char* at, int shift, Bits& bits) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i is_lf = _mm_cmpeq_epi8(v, lf);
    const __m128i is_cr = _mm_cmpeq_epi8(v, cr);
    const __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, nul), is_lf), _mm_or_si128(is_cr, _mm_cmpeq_epi8(v, eof)));
    bits.special |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(m))} << shift;
    bits.lf |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(is_lf))} << shift;
    bits.cr |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(is_cr))} << shift;
  };
  auto count = [](std::uint64_t bits) { return static_cast<std::size_t>(__builtin_popcountll(bits)); };
  // The highest bit set as well gives every lowest-bit look a defined answer.
  auto lowest = [](std::uint64_t bits) { return static_cast<std::size_t>(__builtin_ctzll(bits | 1ULL << 63)); };
  std::size_t n = 0;
  std::size_t i = from;
  std::uint64_t carry = carry_into(buffer, from) ? 1 : 0;
  for (; i + 64 <= to; i += 64) {
    Bits bits{0, 0, 0};
    for (int k = 0; k < 4; ++k) bits_of_16(buffer + i + 16 * k, 16 * k, bits);
    n += put_places(marks_of(bits.special, bits.lf, bits.cr, carry), i, out + n, count, lowest);
  }
  return n + find_marks_bytewise(buffer, i, to, out + n);
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// The same thirty-two bytes at a time, where the processor has AVX2 (and the
// bit instructions that come with it).
#define TEXTRT_AVX2 gnu::target("avx2,bmi,bmi2,popcnt")
// One bit for each mark of the 32 bytes at p; the byte before them is read.
[[TEXTRT_AVX2, gnu::always_inline]] inline std::uint32_t marks_of_32(const unsigned char* p) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 1));
  // NUL, LF and CR by one look-up on each byte's low four bits: the byte
  // there is the one mark of those bits (0 where there is none, which no
  // byte with those bits set is); a byte of 128 or more looks up 0. Ctrl-Z
  // shares LF's low bits, and is compared alone.
  const __m256i low_marks = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, line_feed, 0, 0, carriage_return, 0, 0,  //
                                             0, 0, 0, 0, 0, 0, 0, 0, 0, 0, line_feed, 0, 0, carriage_return, 0, 0);
  const __m256i special = _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_shuffle_epi8(low_marks, v)),
                                          _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(end_of_data))));
  const __m256i lf_after_cr =
      _mm256_and_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(line_feed))),
                       _mm256_cmpeq_epi8(before, _mm256_set1_epi8(static_cast<char>(carriage_return))));
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_andnot_si256(lf_after_cr, special)));
}

[[TEXTRT_AVX2]] std::size_t find_marks_avx2(const unsigned char* buffer, std::size_t from, std::size_t to,
                                           std::uint32_t* out) {
  std::size_t n = 0;
  std::size_t i = from;
  for (; i + 64 <= to; i += 64) {
    std::uint64_t bits = marks_of_32(buffer + i) | std::uint64_t{marks_of_32(buffer + i + 32)} << 32;
    const std::size_t count = static_cast<std::size_t>(_mm_popcnt_u64(bits));
    std::uint32_t* at = out + n;
    // As put_places: two places whatever the count (the lowest bit of none
    // is 64), the others one by one.
    const auto base = static_cast<std::uint32_t>(i);
    at[0] = base + static_cast<std::uint32_t>(_tzcnt_u64(bits));
    bits = _blsr_u64(bits);
    at[1] = base + static_cast<std::uint32_t>(_tzcnt_u64(bits));
    bits = _blsr_u64(bits);
    for (std::size_t k = 2; k < count; ++k) {
      at[k] = base + static_cast<std::uint32_t>(_tzcnt_u64(bits));
      bits = _blsr_u64(bits);
    }
    n += count;
  }
  return n + find_marks_bytewise(buffer, i, to, out + n);
}
#undef TEXTRT_AVX2
#endif

using MarkFinder = std::size_t (*)(const unsigned char*, std::size_t, std::size_t, std::uint32_t*);

MarkFinder choose_mark_finder() {
#if defined(__x86_64__) && defined(__GNUC__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
      __builtin_cpu_supports("popcnt")) {
    return find_marks_avx2;
  }
#endif
#ifdef __SSE2__
  return find_marks_sse2;
#else
  return find_marks_bytewise;
#endif
}

}  // namespace

std::size_t find_marks(const unsigned char* buffer, std::size_t from, std::size_t to, std::uint32_t* out) {
  static const MarkFinder finder = choose_mark_finder();
  return finder(buffer, from, to, out);
}

}  // namespace textrt::detail
