#include "host/dos/heap.h"

#include <functional>
#include <new>

namespace ditdahs::dos {
namespace {

constexpr std::uintptr_t kGrain = 8;            // every block's start and size
constexpr std::uint32_t kHeader = 4;            // the size in front of a block in use
constexpr std::size_t kLargest = 0xFFFF'0000u;  // no request larger is met

constexpr std::uintptr_t roundUp(std::uintptr_t value) {
  return (value + kGrain - 1) & ~(kGrain - 1);
}

char* endOf(void* block, std::uint32_t size) { return static_cast<char*>(block) + size; }

}  // namespace

void Heap::reset(void* start, std::size_t size) {
  static_assert(kGrain % alignof(FreeBlock) == 0 && kHeader == sizeof(FreeBlock::size));
  free_ = nullptr;
  const auto first = roundUp(reinterpret_cast<std::uintptr_t>(start));
  const auto last = (reinterpret_cast<std::uintptr_t>(start) + size) & ~(kGrain - 1);
  if (last <= first || last - first < roundUp(sizeof(FreeBlock))) return;
  const auto length = last - first < kLargest ? last - first : kLargest;
  free_ =
      new (reinterpret_cast<void*>(first)) FreeBlock{static_cast<std::uint32_t>(length), nullptr};
}

void* Heap::allocate(std::size_t bytes) {
  if (bytes > kLargest) return nullptr;
  constexpr auto kSmallest = static_cast<std::uint32_t>(roundUp(sizeof(FreeBlock)));
  auto size = static_cast<std::uint32_t>(roundUp(bytes + kHeader));
  if (size < kSmallest) size = kSmallest;
  for (FreeBlock** link = &free_; *link != nullptr; link = &(*link)->next) {
    FreeBlock* block = *link;
    if (block->size < size) continue;
    if (block->size - size >= kSmallest) {
      *link = new (endOf(block, size)) FreeBlock{block->size - size, block->next};
      block->size = size;
    } else {
      *link = block->next;
    }
    return reinterpret_cast<char*>(block) + kHeader;
  }
  return nullptr;
}

void Heap::release(void* pointer) {
  if (pointer == nullptr) return;
  auto* block = reinterpret_cast<FreeBlock*>(static_cast<char*>(pointer) - kHeader);
  FreeBlock* before = nullptr;
  FreeBlock* after = free_;
  while (after != nullptr && std::less<>()(after, block)) {
    before = after;
    after = after->next;
  }
  // Joined with the blocks on either side where they touch.
  block->next = after;
  if (after != nullptr && endOf(block, block->size) == reinterpret_cast<char*>(after)) {
    block->size += after->size;
    block->next = after->next;
  }
  if (before == nullptr) {
    free_ = block;
  } else if (endOf(before, before->size) == reinterpret_cast<char*>(block)) {
    before->size += block->size;
    before->next = block->next;
  } else {
    before->next = block;
  }
}

}  // namespace ditdahs::dos
