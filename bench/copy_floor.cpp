// The floor of quendar's copy: the same steps for each line (find its
// carriage return, upper-case it, put it and its CR LF after the lines
// before it), with no library at all, standard input to standard output.
// What quendar costs beyond this is the cost of its calls. The bench's
// texts end in CR LF: bytes after the last carriage return are dropped.
#include <emmintrin.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t buffer_size = 256 * 1024;
// Room past each buffer's end for the 16-byte steps of the last line.
constexpr std::size_t slack = 64;

// A to Z for a to z in n bytes, 16 at a time (bytes past n in the slack are
// done too and overwritten later).
void copy_in_capitals(unsigned char* to, const unsigned char* from, std::size_t n) {
  const __m128i move = _mm_set1_epi8(static_cast<char>(128 - 'a'));
  const __m128i above_z = _mm_set1_epi8(static_cast<char>(-128 + 26));
  const __m128i case_bit = _mm_set1_epi8(32);
  for (std::size_t at = 0; at < n; at += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
    const __m128i lower = _mm_cmpgt_epi8(above_z, _mm_add_epi8(v, move));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), _mm_sub_epi8(v, _mm_and_si128(lower, case_bit)));
  }
}

bool write_all(const unsigned char* bytes, std::size_t n) {
  while (n > 0) {
    const ssize_t done = ::write(1, bytes, n);
    if (done <= 0) return false;
    bytes += done;
    n -= static_cast<std::size_t>(done);
  }
  return true;
}

}  // namespace

int main() {
  std::vector<unsigned char> in(buffer_size + slack);
  std::vector<unsigned char> out(buffer_size + slack);
  std::size_t kept = 0;  // bytes of a line cut off by the end of the last read
  std::size_t waiting = 0;
  while (true) {
    const ssize_t got = ::read(0, in.data() + kept, buffer_size - kept);
    if (got < 0) return EXIT_FAILURE;
    const std::size_t count = kept + static_cast<std::size_t>(got);
    std::size_t position = 0;
    while (position < count) {
      const void* found = std::memchr(in.data() + position, '\r', count - position);
      if (found == nullptr) break;
      const auto end = static_cast<std::size_t>(static_cast<const unsigned char*>(found) - in.data());
      // A carriage return last in the buffer waits for the byte after it.
      if (end + 1 == count && got != 0) break;
      const std::size_t n = end - position;
      if (waiting + n + 2 > buffer_size) {
        if (!write_all(out.data(), waiting)) return EXIT_FAILURE;
        waiting = 0;
      }
      copy_in_capitals(out.data() + waiting, in.data() + position, n);
      out[waiting + n] = '\r';
      out[waiting + n + 1] = '\n';
      waiting += n + 2;
      position = end + 1;
      if (position < count && in[position] == '\n') ++position;
    }
    if (got == 0) break;
    kept = count - position;
    std::memmove(in.data(), in.data() + position, kept);
  }
  return write_all(out.data(), waiting) ? EXIT_SUCCESS : EXIT_FAILURE;
}
