// What a caller and its resident program (resident_program.h) say to each
// other over their socket, one message at a time (a sequenced-packet
// socket keeps each whole):
//   caller -> copy      a start: its settings, arguments and environment,
//                       with the descriptors it needs;
//   copy -> caller      started: its process id, or the errno of a set-up
//                       that failed;
//   resident -> caller  ended: how the copy ended (it is not yet reaped);
//   caller -> resident  done: the caller will send the copy no signal
//                       more, so that it may be reaped.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace textrt::system::resident {

inline constexpr std::uint32_t start_magic = 0x54585253;  // "TXRS"

// The descriptors of a start, in this order: the working folder, then the
// terminal or the three streams given (a stream given as /dev/null is
// opened by the copy), then the handed ones.
struct StartHeader {
  std::uint32_t magic = start_magic;
  std::uint8_t own_session = 0;
  std::uint8_t terminal = 0;         // a terminal is the copy's controlling terminal and its streams
  std::uint8_t null_streams = 0;     // bit i: stream i is /dev/null (no descriptor sent for it)
  std::uint8_t ignore_file_size = 0;  // SIGXFSZ ignored
  std::uint32_t handed = 0;          // handed descriptors
  std::uint32_t arguments = 0;       // argument strings, then the environment's, each ended by NUL
  std::uint32_t variables = 0;
  std::uint64_t file_size_limit = 0;
};

struct Started {
  std::int32_t pid = 0;
  std::int32_t error = 0;
};

struct Ended {
  std::int32_t exit_status = -1;  // its exit status when it exited
  std::int32_t signal = 0;        // the signal that ended it
};

struct Done {
  std::uint8_t done = 1;
};

// The largest start: arguments and environment together.
inline constexpr std::size_t largest_start = 256 * 1024;
// The most descriptors a start carries.
inline constexpr std::size_t most_descriptors = 16;

// Sends bytes with descriptors; false when the socket takes it not whole.
bool send_with_descriptors(int socket, const void* bytes, std::size_t size, const std::vector<int>& descriptors);
// Receives one message and its descriptors (made close-on-exec). The bytes
// received, 0 at the end of the socket, -1 on an error (errno set);
// interrupted receives are taken again. MSG_DONTWAIT in flags looks only.
ssize_t receive_with_descriptors(int socket, void* bytes, std::size_t size, std::vector<int>& descriptors,
                                 int flags = 0);

}  // namespace textrt::system::resident
