// Marks: the places of the bytes a line's reading looks at (NUL, CR, Ctrl-Z,
// and LF but right after a CR) in a slice of a file's buffer, found many
// bytes at a time where the processor allows, with the slice's capitals
// when they are asked for.
#include "textrt/internal/line_marks.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace textrt::detail {
namespace {

unsigned char capital_of(unsigned char c) { return static_cast<unsigned char>(c - 'a') < 26 ? c - 32 : c; }

std::size_t find_marks_bytewise(const unsigned char* buffer, std::size_t from, std::size_t to, std::uint32_t* out,
                                unsigned char* capitals) {
  std::size_t n = 0;
  for (std::size_t i = from; i < to; ++i) {
    const unsigned char c = buffer[i];
    if (special_bytes[c] && !(c == line_feed && buffer[i - 1] == carriage_return)) out[n++] = static_cast<std::uint32_t>(i);
    if (capitals != nullptr) capitals[i] = capital_of(c);
  }
  return n;
}

// Writes the places (base + the place of each set bit, lowest first) of the
// marks of 64 bytes to out and gives their number. Two places are written
// whatever the count, so that the usual case takes no branch of its own:
// those past the count are garbage that the next places overwrite.
template <typename Count, typename Lowest, typename Clear>
[[gnu::always_inline]] inline std::size_t put_places(std::uint64_t bits, std::size_t base, std::uint32_t* out,
                                                      Count count, Lowest lowest, Clear clear_lowest) {
  const std::size_t n = count(bits);
  out[0] = static_cast<std::uint32_t>(base + lowest(bits));
  bits = clear_lowest(bits);
  out[1] = static_cast<std::uint32_t>(base + lowest(bits));
  bits = clear_lowest(bits);
  for (std::size_t i = 2; i < n; ++i) {
    out[i] = static_cast<std::uint32_t>(base + lowest(bits));
    bits = clear_lowest(bits);
  }
  return n;
}

#ifdef __SSE2__
// a to z moved to the 26 lowest signed bytes, so that one signed comparison
// picks them out.
[[gnu::always_inline]] inline __m128i capitals_of_16(__m128i v) {
  const __m128i lower = _mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(128 - 'a'))),
                                       _mm_set1_epi8(static_cast<char>(-128 + 26)));
  return _mm_sub_epi8(v, _mm_and_si128(lower, _mm_set1_epi8(32)));
}

// One bit for each mark of the 16 bytes at p (the byte before them is read),
// and their capitals stored when asked for.
template <bool with_capitals>
[[gnu::always_inline]] inline std::uint32_t marks_of_16(const unsigned char* p, unsigned char* capitals) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1));
  const __m128i is_lf = _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(line_feed)));
  const __m128i special =
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()), is_lf),
                   _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(carriage_return))),
                                _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(end_of_data)))));
  const __m128i lf_after_cr =
      _mm_and_si128(is_lf, _mm_cmpeq_epi8(before, _mm_set1_epi8(static_cast<char>(carriage_return))));
  if constexpr (with_capitals) _mm_storeu_si128(reinterpret_cast<__m128i*>(capitals), capitals_of_16(v));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(lf_after_cr, special)));
}

// Sixty-four bytes at a time.
template <bool with_capitals>
std::size_t find_marks_sse2(const unsigned char* buffer, std::size_t from, std::size_t to, std::uint32_t* out,
                            unsigned char* capitals) {
  auto count = [](std::uint64_t bits) { return static_cast<std::size_t>(__builtin_popcountll(bits)); };
  // The highest bit set as well gives every lowest-bit look a defined answer.
  auto lowest = [](std::uint64_t bits) { return static_cast<std::size_t>(__builtin_ctzll(bits | 1ULL << 63)); };
  auto clear_lowest = [](std::uint64_t bits) { return bits & (bits - 1); };
  std::size_t n = 0;
  std::size_t i = from;
  for (; i + 64 <= to; i += 64) {
    std::uint64_t bits = 0;
    for (int k = 0; k < 4; ++k) {
      unsigned char* at = with_capitals ? capitals + i + 16 * k : nullptr;
      bits |= std::uint64_t{marks_of_16<with_capitals>(buffer + i + 16 * k, at)} << (16 * k);
    }
    n += put_places(bits, i, out + n, count, lowest, clear_lowest);
  }
  return n + find_marks_bytewise(buffer, i, to, out + n, capitals);
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// The same thirty-two bytes at a time, where the processor has AVX2 (and the
// bit instructions that come with it).
#define TEXTRT_AVX2 gnu::target("avx2,bmi,bmi2,popcnt")
[[TEXTRT_AVX2, gnu::always_inline]] inline __m256i capitals_of_32(__m256i v) {
  const __m256i lower = _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(-128 + 26)),
                                          _mm256_add_epi8(v, _mm256_set1_epi8(static_cast<char>(128 - 'a'))));
  return _mm256_sub_epi8(v, _mm256_and_si256(lower, _mm256_set1_epi8(32)));
}

// One bit for each mark of the 32 bytes at p (the byte before them is read),
// and their capitals stored when asked for.
template <bool with_capitals>
[[TEXTRT_AVX2, gnu::always_inline]] inline std::uint32_t marks_of_32(const unsigned char* p, unsigned char* capitals) {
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
  if constexpr (with_capitals) _mm256_storeu_si256(reinterpret_cast<__m256i*>(capitals), capitals_of_32(v));
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_andnot_si256(lf_after_cr, special)));
}

template <bool with_capitals>
[[TEXTRT_AVX2]] std::size_t find_marks_avx2(const unsigned char* buffer, std::size_t from, std::size_t to,
                                           std::uint32_t* out, unsigned char* capitals) {
  std::size_t n = 0;
  std::size_t i = from;
  for (; i + 64 <= to; i += 64) {
    unsigned char* low = with_capitals ? capitals + i : nullptr;
    unsigned char* high = with_capitals ? capitals + i + 32 : nullptr;
    std::uint64_t bits = marks_of_32<with_capitals>(buffer + i, low) |
                         std::uint64_t{marks_of_32<with_capitals>(buffer + i + 32, high)} << 32;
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
  return n + find_marks_bytewise(buffer, i, to, out + n, capitals);
}
#undef TEXTRT_AVX2
#endif

using MarkFinder = std::size_t (*)(const unsigned char*, std::size_t, std::size_t, std::uint32_t*, unsigned char*);

struct MarkFinders {
  MarkFinder without_capitals;
  MarkFinder with_capitals;
};

MarkFinders choose_mark_finders() {
#if defined(__x86_64__) && defined(__GNUC__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
      __builtin_cpu_supports("popcnt")) {
    return {find_marks_avx2<false>, find_marks_avx2<true>};
  }
#endif
#ifdef __SSE2__
  return {find_marks_sse2<false>, find_marks_sse2<true>};
#else
  return {find_marks_bytewise, find_marks_bytewise};
#endif
}

}  // namespace

std::size_t find_marks(const unsigned char* buffer, std::size_t from, std::size_t to, std::uint32_t* out,
                       unsigned char* capitals) {
  static const MarkFinders finders = choose_mark_finders();
  return (capitals != nullptr ? finders.with_capitals : finders.without_capitals)(buffer, from, to, out, capitals);
}

}  // namespace textrt::detail
