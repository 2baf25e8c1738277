// Buffers whose bytes texts take without a copy, and the orphans they leave.
#include "textrt/internal/shared_bytes.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace textrt::detail {

std::size_t orphans_alive = 0;

namespace {

// The buffer freed last, with its kind: its capacity and its capitals.
struct Spare {
  void* memory = nullptr;
  std::size_t capacity = 0;
  bool capitals = false;
};
Spare spare;

}  // namespace

SharedBytes* new_shared_bytes(std::size_t capacity, Capitals capitals) noexcept {
  const std::size_t area = shared_bytes_lead + capacity + shared_bytes_slack;
  void* memory = nullptr;
  if (spare.memory != nullptr && spare.capacity == capacity && spare.capitals == (capitals == Capitals::made)) {
    memory = std::exchange(spare.memory, nullptr);
  } else {
    memory = std::malloc(sizeof(SharedBytes) + area * (capitals == Capitals::made ? 2 : 1));
  }
  if (memory == nullptr) return nullptr;
  auto* shared = new (memory) SharedBytes;
  shared->capacity = capacity;
  std::memset(shared->bytes() - shared_bytes_lead, 0, shared_bytes_lead);
  if (capitals == Capitals::made) {
    shared->capitals = shared->bytes() + capacity + shared_bytes_slack + shared_bytes_lead;
    shared->capitals_wanted = true;
  }
  return shared;
}

void let_go(SharedBytes* shared) noexcept {
  if (shared == nullptr) return;
  if (shared->users != 0) {
    shared->orphaned = true;
    ++orphans_alive;
    return;
  }
  if (shared->orphaned) --orphans_alive;
  const Spare freed{.memory = shared, .capacity = shared->capacity, .capitals = shared->capitals != nullptr};
  shared->~SharedBytes();
  std::free(std::exchange(spare, freed).memory);
}

}  // namespace textrt::detail
