// Buffers whose bytes texts take without a copy, and the orphans they leave.
#include "textrt/internal/shared_bytes.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace textrt::detail {
namespace {

// The orphans alive: buffers let go by their files with texts still on them.
std::size_t orphans = 0;

void free_shared(SharedBytes* shared) noexcept {
  shared->~SharedBytes();
  std::free(shared);
}

}  // namespace

SharedBytes* new_shared_bytes(std::size_t capacity) noexcept {
  void* memory = std::malloc(sizeof(SharedBytes) + shared_bytes_lead + capacity + shared_bytes_slack);
  if (memory == nullptr) return nullptr;
  auto* shared = new (memory) SharedBytes;
  shared->capacity = capacity;
  std::memset(shared->bytes() - shared_bytes_lead, 0, shared_bytes_lead);
  return shared;
}

void let_go(SharedBytes* shared) noexcept {
  if (shared == nullptr) return;
  if (shared->users == 0) return free_shared(shared);
  shared->orphaned = true;
  ++orphans;
}

void text_off(SharedBytes* shared) noexcept {
  if (--shared->users != 0 || !shared->orphaned) return;
  --orphans;
  free_shared(shared);
}

bool may_lend(const SharedBytes* shared) noexcept {
  return orphans < most_orphans && shared->capacity <= largest_lending_capacity;
}

}  // namespace textrt::detail
