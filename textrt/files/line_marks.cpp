// Marks: the places of the bytes a line's reading looks at (NUL, LF, CR,
// Ctrl-Z) in a slice of a file's buffer, found many bytes at a time where
// the processor allows.
#include "textrt/internal/line_marks.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace textrt::detail {
namespace {

// Writes the places (offset + i) of the set bits of bits to out, lowest
// first, and gives their number. Four places are written whatever the
// count, so that the usual case takes no branch of its own: those past the
// count are garbage that the next places overwrite.
template <typename Count, typename Lowest>
[[gnu::always_inline]] inline std::size_t put_places(std::uint64_t bits, std::size_t offset, std::uint32_t* out,
                                                      Count count, Lowest lowest) {
  const std::size_t n = count(bits);
  for (int i = 0; i < 4; ++i) {
    out[i] = static_cast<std::uint32_t>(offset + lowest(bits));
    bits &= bits - 1;
  }
  for (std::size_t i = 4; i < n; ++i) {
    out[i] = static_cast<std::uint32_t>(offset + lowest(bits));
    bits &= bits - 1;
  }
  return n;
}

std::size_t find_marks_bytewise(const unsigned char* buffer, std::size_t from, std::size_t to, std::uint32_t* out) {
  std::size_t n = 0;
  for (std::size_t i = from; i < to; ++i) {
    if (special_bytes[buffer[i]]) out[n++] = static_cast<std::uint32_t>(i);
  }
  return n;
}

#ifdef __SSE2__
// Sixty-four bytes at a time: one bit for each byte that is a mark.
std::size_t find_marks_sse2(const unsigned char* buffer, std::size_t from, std::size_t to, std::uint32_t* out) {
  const __m128i nul = _mm_setzero_si128();
  const __m128i lf = _mm_set1_epi8(static_cast<char>(line_feed));
  const __m128i cr = _mm_set1_epi8(static_cast<char>(carriage_return));
  const __m128i eof = _mm_set1_epi8(static_cast<char>(end_of_data));
  auto marks_of_16 = [&](const unsigned char* at) -> std::uint64_t {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, nul), _mm_cmpeq_epi8(v, lf)),
                                   _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, eof)));
    return static_cast<unsigned>(_mm_movemask_epi8(m));
  };
  auto count = [](std::uint64_t bits) { return static_cast<std::size_t>(__builtin_popcountll(bits)); };
  // The highest bit set as well gives every lowest-bit look a defined answer.
  auto lowest = [](std::uint64_t bits) { return static_cast<std::size_t>(__builtin_ctzll(bits | 1ULL << 63)); };
  std::size_t n = 0;
  std::size_t i = from;
  for (; i + 64 <= to; i += 64) {
    const unsigned char* at = buffer + i;
    const std::uint64_t bits =
        marks_of_16(at) | marks_of_16(at + 16) << 16 | marks_of_16(at + 32) << 32 | marks_of_16(at + 48) << 48;
    n += put_places(bits, i, out + n, count, lowest);
  }
  return n + find_marks_bytewise(buffer, i, to, out + n);
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// The same thirty-two bytes at a time, where the processor has AVX2 (and the
// bit instructions that come with it).
#define TEXTRT_AVX2 gnu::target("avx2,bmi,bmi2,popcnt")
[[TEXTRT_AVX2, gnu::always_inline]] inline std::uint64_t marks_of_32(const unsigned char* at) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  // NUL, LF and CR by one look-up on each byte's low four bits: the byte
  // there is the one mark of those bits (0 where there is none, which no
  // byte with those bits set is); a byte of 128 or more looks up 0. Ctrl-Z
  // shares LF's low bits, and is compared alone.
  const __m256i low_marks = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, line_feed, 0, 0, carriage_return, 0, 0,  //
                                             0, 0, 0, 0, 0, 0, 0, 0, 0, 0, line_feed, 0, 0, carriage_return, 0, 0);
  const __m256i m = _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_shuffle_epi8(low_marks, v)),
                                    _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(end_of_data))));
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(m));
}

[[TEXTRT_AVX2]] std::size_t find_marks_avx2(const unsigned char* buffer, std::size_t from, std::size_t to,
                                           std::uint32_t* out) {
  std::size_t n = 0;
  std::size_t i = from;
  for (; i + 64 <= to; i += 64) {
    std::uint64_t bits = marks_of_32(buffer + i) | marks_of_32(buffer + i + 32) << 32;
    const std::size_t count = static_cast<std::size_t>(_mm_popcnt_u64(bits));
    std::uint32_t* at = out + n;
    // As put_places: four places whatever the count (the lowest bit of none is 64).
    for (int k = 0; k < 4; ++k) {
      at[k] = static_cast<std::uint32_t>(i + _tzcnt_u64(bits));
      bits = _blsr_u64(bits);
    }
    for (std::size_t k = 4; k < count; ++k) {
      at[k] = static_cast<std::uint32_t>(i + _tzcnt_u64(bits));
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
