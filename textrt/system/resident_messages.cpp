/*
 * Carries one message and its attached descriptors over a socket: the sender packs them into a
 * control buffer as SCM_RIGHTS data, the receiver unpacks them into a vector. Both buffers have
 * the same fixed room, so the sender refuses a longer list before anything goes out. Descriptors
 * received belong to the caller, who must close them; a failed receive hands over none.
 */
#include "textrt/system/resident_messages.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace textrt::system::resident {
namespace {

constexpr std::size_t control_room = CMSG_SPACE(sizeof(int) * most_descriptors);

}  // namespace

bool send_with_descriptors(int socket, const void* bytes, std::size_t size, const std::vector<int>& descriptors) {
  if (descriptors.size() > most_descriptors) return false;
  iovec part{.iov_base = const_cast<void*>(bytes), .iov_len = size};
  alignas(cmsghdr) char control[control_room];
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  if (!descriptors.empty()) {
    message.msg_control = control;
    // The room counts padding after the data, cmsg_len below does not: three descriptors on 64-bit
    // Linux take 32 and 28 bytes.
    message.msg_controllen = CMSG_SPACE(sizeof(int) * descriptors.size());
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int) * descriptors.size());
    std::memcpy(CMSG_DATA(header), descriptors.data(), sizeof(int) * descriptors.size());
  }
  ssize_t sent;
  do {
    // With the peer gone this fails with EPIPE instead of raising SIGPIPE.
    sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(size);
}

ssize_t receive_with_descriptors(int socket, void* bytes, std::size_t size, std::vector<int>& descriptors,
                                 int flags) {
  descriptors.clear();
  iovec part{.iov_base = bytes, .iov_len = size};
  alignas(cmsghdr) char control[control_room];
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t received;
  do {
    received = ::recvmsg(socket, &message, flags | MSG_CMSG_CLOEXEC);
  } while (received < 0 && errno == EINTR);
  if (received < 0) return -1;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
    // Undoes the sender's CMSG_LEN: (28 - 16) / 4 gives 3 descriptors.
    const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    const std::size_t at = descriptors.size();
    descriptors.resize(at + count);
    std::memcpy(descriptors.data() + at, CMSG_DATA(header), sizeof(int) * count);
  }
  // A message cut short (more bytes or descriptors than room) is no message.
  if ((message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0) {
    // The kernel has already opened those that fitted, so dropping them unclosed would leak them.
    // errno is set after the closes, which may change it.
    for (const int fd : descriptors) ::close(fd);
    descriptors.clear();
    errno = EMSGSIZE;
    return -1;
  }
  return received;
}

}  // namespace textrt::system::resident
