// The DOS build's heap over a range of this process's memory: what it hands
// out lies inside the range and overlaps nothing else handed out or free,
// keeps its bytes until it is given back, and memory given back is joined
// with its free neighbours, so that a heap given back whole is one block.
#include "host/dos/heap.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace ditdahs::dos {
namespace {

constexpr std::size_t kHeader = 4;  // a block in use keeps its size in front

struct Span {
  const char* start;
  std::size_t size;
};

std::vector<Span> freeBlocks(const Heap& heap) {
  std::vector<Span> blocks;
  heap.forEachFreeBlock([&](const char* start, std::size_t size) {
    blocks.push_back({start, size});
  });
  return blocks;
}

class HeapTest : public ::testing::Test {
 protected:
  // The range, 8-aligned at both ends, so the whole of it is the heap.
  alignas(8) char memory_[16 * 1024] = {};
  Heap heap_;
};

// What is handed out and not yet given back: its start, and its length and
// the byte it was filled with.
struct InUse {
  std::size_t length;
  unsigned char fill;
};

// Every free block inside the range, in address order, none touching the
// next (they would have been joined) and none overlapping a block in use.
void expectWellKept(const Heap& heap, const char* begin, const char* end,
                    const std::map<char*, InUse>& inUse) {
  const char* last = nullptr;
  for (const Span& block : freeBlocks(heap)) {
    ASSERT_GE(block.start, begin);
    ASSERT_LE(block.start + block.size, end);
    if (last != nullptr) {
      ASSERT_LT(last, block.start) << "free blocks not joined or out of order";
    }
    last = block.start + block.size;
    auto next = inUse.lower_bound(const_cast<char*>(block.start));
    if (next != inUse.end()) {
      ASSERT_LE(block.start + block.size, next->first - kHeader);
    }
    if (next != inUse.begin()) {
      --next;
      ASSERT_LE(next->first + next->second.length, block.start);
    }
  }
}

TEST_F(HeapTest, RandomAllocationsAndReleases) {
  const char* begin = memory_;
  const char* end = memory_ + sizeof memory_;
  for (const unsigned seed : {1u, 2u, 3u, 4u}) {
    heap_.reset(memory_, sizeof memory_);
    std::mt19937 random(seed);
    std::map<char*, InUse> inUse;
    for (int step = 0; step < 4000; ++step) {
      if (inUse.empty() || random() % 100 < 55) {
        const std::size_t length = random() % 8 == 0 ? random() % 3000 : random() % 64;
        auto* p = static_cast<char*>(heap_.allocate(length));
        if (p == nullptr) {
          // Refused only when no free block could hold it.
          for (const Span& block : freeBlocks(heap_)) ASSERT_LT(block.size, length + kHeader);
          continue;
        }
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % 4, 0u);
        ASSERT_GE(p - kHeader, begin);
        ASSERT_LE(p + length, end);
        auto next = inUse.lower_bound(p);
        if (next != inUse.end()) {
          ASSERT_LE(p + length, next->first - kHeader);
        }
        if (next != inUse.begin()) {
          --next;
          ASSERT_LE(next->first + next->second.length, p - kHeader);
        }
        const auto fill = static_cast<unsigned char>(random());
        std::memset(p, fill, length);
        inUse[p] = {length, fill};
      } else {
        auto victim = inUse.begin();
        std::advance(victim, random() % inUse.size());
        for (std::size_t i = 0; i < victim->second.length; ++i) {
          ASSERT_EQ(static_cast<unsigned char>(victim->first[i]), victim->second.fill)
              << "a block's bytes changed while it was in use";
        }
        heap_.release(victim->first);
        inUse.erase(victim);
      }
      expectWellKept(heap_, begin, end, inUse);
    }
    // Given back in a random order, the heap is one block again, all of it.
    std::vector<char*> rest;
    for (const auto& [p, use] : inUse) rest.push_back(p);
    std::shuffle(rest.begin(), rest.end(), random);
    for (char* p : rest) heap_.release(p);
    const std::vector<Span> blocks = freeBlocks(heap_);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].start, begin);
    EXPECT_EQ(blocks[0].size, sizeof memory_);
    EXPECT_NE(heap_.allocate(sizeof memory_ - kHeader), nullptr);
  }
}

TEST_F(HeapTest, Edges) {
  EXPECT_EQ(heap_.allocate(1), nullptr) << "an empty heap";

  heap_.reset(memory_ + 3, 100);  // aligned inward: 5 bytes off the front, 7 off the end
  std::vector<Span> blocks = freeBlocks(heap_);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].start, memory_ + 8);
  EXPECT_EQ(blocks[0].size, 88u);

  heap_.reset(memory_ + 1, 6);  // less than one block
  EXPECT_EQ(heap_.allocate(0), nullptr);

  heap_.reset(memory_, sizeof memory_);
  EXPECT_EQ(heap_.allocate(sizeof memory_), nullptr) << "no room for its size in front";
  EXPECT_EQ(heap_.allocate(SIZE_MAX), nullptr);
  void* all = heap_.allocate(sizeof memory_ - kHeader);  // an exact fit
  ASSERT_NE(all, nullptr);
  EXPECT_TRUE(freeBlocks(heap_).empty());
  EXPECT_EQ(heap_.allocate(0), nullptr);
  heap_.release(all);
  heap_.release(nullptr);
  ASSERT_EQ(freeBlocks(heap_).size(), 1u);

  void* a = heap_.allocate(0);
  void* b = heap_.allocate(0);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(a, b) << "an empty request has a block of its own";
  // Given back between two blocks in use: joined with neither, then with both.
  void* c = heap_.allocate(40);
  heap_.release(b);
  EXPECT_EQ(freeBlocks(heap_).size(), 2u);
  heap_.release(a);
  EXPECT_EQ(freeBlocks(heap_).size(), 2u);
  heap_.release(c);
  blocks = freeBlocks(heap_);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].size, sizeof memory_);
}

}  // namespace
}  // namespace ditdahs::dos
