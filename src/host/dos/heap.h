// The heap of the DOS program: one range of memory handed out first fit,
// its free blocks kept in address order and joined with the blocks on either
// side when one is given back, so that memory given back whole is one block
// again. It knows nothing of DOS, so that other builds can test it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ditdahs::dos {

class Heap {
 public:
  // An empty heap: every allocation fails until it is given memory.
  Heap() = default;
  Heap(const Heap&) = delete;
  Heap& operator=(const Heap&) = delete;

  // Makes [start, start + size), less what aligning it to 8 bytes takes off
  // either end, the whole of the heap and all of it free. What the heap held
  // before is forgotten.
  void reset(void* start, std::size_t size);

  // A block of at least bytes bytes, aligned to 4; null when no free block
  // is large enough.
  void* allocate(std::size_t bytes);

  // Gives back a block that allocate handed out; null gives back nothing.
  void release(void* pointer);

  // Calls visit(start, size) for each free block, in address order, start
  // and size counted as allocate and release do, with each block's header.
  template <typename Visit>
  void forEachFreeBlock(Visit visit) const {
    for (const FreeBlock* block = free_; block != nullptr; block = block->next) {
      visit(reinterpret_cast<const char*>(block), static_cast<std::size_t>(block->size));
    }
  }

 private:
  // A free block; a block in use keeps only its size, in front of the bytes
  // handed out.
  struct FreeBlock {
    std::uint32_t size;  // with this header
    FreeBlock* next;
  };

  FreeBlock* free_ = nullptr;  // by address
};

}  // namespace ditdahs::dos
