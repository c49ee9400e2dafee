#include "host/dos/runtime.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <new>

#include "common/failure.h"
#include "host/dos/interrupts.h"

// Provided by the linker script.
extern "C" {
extern char __bss_start[];
extern char __bss_end[];
extern void (*__init_array_start[])();
extern void (*__init_array_end[])();
}

int dosMain();

namespace ditdahs::dos {
namespace {

// The state of the runtime, one for the process: what an exception runtime
// and a C library keep on other systems.
struct TrapFrame {
  void* jump[5];  // __builtin_setjmp's buffer
  TrapFrame* outer;
  Cleanup* cleanups;  // those held when the trap was set
  char cause[200];
};

struct FreeBlock {
  std::uint32_t size;  // with this header
  FreeBlock* next;
};

struct Runtime {
  TrapFrame* trap = nullptr;
  Cleanup* cleanups = nullptr;
  FreeBlock* free = nullptr;  // by address
};

Runtime runtime;

constexpr std::uint32_t kStackRoom = 6 * 1024;
constexpr std::uint32_t kHeader = 4;  // the size before each block handed out

void initialiseHeap() {
  std::uint32_t stack = 0;
  asm volatile("movl %%esp, %0" : "=r"(stack));
  const std::uint32_t start = (reinterpret_cast<std::uintptr_t>(__bss_end) + 7) & ~7u;
  const std::uint32_t end = (stack - kStackRoom) & ~7u;
  if (end <= start + 64) return;  // no heap: the first allocation fails
  auto* block = reinterpret_cast<FreeBlock*>(start);
  block->size = end - start;
  block->next = nullptr;
  runtime.free = block;
}

void* allocate(std::size_t bytes) {
  const std::uint32_t size = (static_cast<std::uint32_t>(bytes) + kHeader + 7) & ~7u;
  if (bytes > 0xFFFF || size < sizeof(FreeBlock)) return nullptr;
  for (FreeBlock** link = &runtime.free; *link != nullptr; link = &(*link)->next) {
    FreeBlock* block = *link;
    if (block->size < size) continue;
    if (block->size - size >= sizeof(FreeBlock) + 8) {
      auto* rest = reinterpret_cast<FreeBlock*>(reinterpret_cast<char*>(block) + size);
      rest->size = block->size - size;
      rest->next = block->next;
      *link = rest;
      block->size = size;
    } else {
      *link = block->next;
    }
    return reinterpret_cast<char*>(block) + kHeader;
  }
  return nullptr;
}

void release(void* pointer) {
  if (pointer == nullptr) return;
  auto* block = reinterpret_cast<FreeBlock*>(static_cast<char*>(pointer) - kHeader);
  FreeBlock** link = &runtime.free;
  while (*link != nullptr && *link < block) link = &(*link)->next;
  block->next = *link;
  *link = block;
  // Joined with the blocks on either side where they touch.
  if (block->next != nullptr &&
      reinterpret_cast<char*>(block) + block->size == reinterpret_cast<char*>(block->next)) {
    block->size += block->next->size;
    block->next = block->next->next;
  }
  if (link != &runtime.free) {
    auto* before =
        reinterpret_cast<FreeBlock*>(reinterpret_cast<char*>(link) - offsetof(FreeBlock, next));
    if (reinterpret_cast<char*>(before) + before->size == reinterpret_cast<char*>(block)) {
      before->size += block->size;
      before->next = block->next;
    }
  }
}

void* allocateOrFail(std::size_t bytes) {
  void* pointer = allocate(bytes);
  if (pointer == nullptr) failRun("Not enough memory");
  return pointer;
}

}  // namespace

void Cleanup::hold(void (*run)(void*), void* context) {
  if (held_) release();
  run_ = run;
  context_ = context;
  below_ = runtime.cleanups;
  runtime.cleanups = this;
  held_ = true;
}

void Cleanup::release() {
  if (!held_) return;
  held_ = false;
  for (Cleanup** link = &runtime.cleanups; *link != nullptr; link = &(*link)->below_) {
    if (*link == this) {
      *link = below_;
      return;
    }
  }
}

// Runs, newest first, every cleanup held since last was the newest.
void runCleanupsDownTo(Cleanup* last) {
  while (runtime.cleanups != nullptr && runtime.cleanups != last) {
    Cleanup* cleanup = runtime.cleanups;
    runtime.cleanups = cleanup->below_;
    cleanup->held_ = false;
    cleanup->run_(cleanup->context_);
  }
}

void exitProcess(std::uint8_t status) {
  Registers r;
  r.ax = 0x4C00u | status;
  callDos(r);
  __builtin_unreachable();
}

}  // namespace ditdahs::dos

namespace ditdahs {

// The jump from failRun back to runTrapped skips the destructors of every
// frame between them: the strings, vectors and unique_ptrs the stages hold
// there are never freed. That is safe here because all they hold is memory
// of this process, which ends right after the failure report. What would
// outlive the process or the jump is not left to destructors: every DOS
// file handle (dos::File), the temporary page and the names the replacement
// moves, and the break setting, each hold a Cleanup, and failRun runs those
// held since the trap was set before it jumps.
void failRun(std::string_view cause) {
  dos::TrapFrame* frame = dos::runtime.trap;
  if (frame == nullptr) {  // no trap at all: the last resort, after every cleanup
    dos::runCleanupsDownTo(nullptr);
    dos::exitProcess(255);
  }
  const std::size_t length =
      cause.size() < sizeof frame->cause - 1 ? cause.size() : sizeof frame->cause - 1;
  for (std::size_t i = 0; i < length; ++i) frame->cause[i] = cause[i];
  frame->cause[length] = '\0';
  dos::runCleanupsDownTo(frame->cleanups);
  __builtin_longjmp(frame->jump, 1);
}

bool runTrapped(void (*body)(void*), void* context, std::string& cause) {
  dos::TrapFrame frame;
  frame.outer = dos::runtime.trap;
  frame.cleanups = dos::runtime.cleanups;
  frame.cause[0] = '\0';
  dos::runtime.trap = &frame;
  if (__builtin_setjmp(frame.jump) == 0) {
    body(context);
    dos::runtime.trap = frame.outer;
    return true;
  }
  dos::runtime.trap = frame.outer;
  cause = frame.cause;
  return false;
}

}  // namespace ditdahs

// The entry: the image is at 0x100 of its segment, CS = DS = ES = SS.
asm(R"(
    .section .start, "ax"
    .globl _start
_start:
    movzwl %sp, %esp
    movw 2, %ax              # the segment past the memory DOS gave the program
    movw %cs, %bx
    subw %bx, %ax
    cmpw $0x1000, %ax        # less than a whole segment: no room to run
    jae 1f
    movw $0x4CFF, %ax
    int $0x21
1:
    cld
    movl $__bss_start, %edi
    movl $__bss_end, %ecx
    subl %edi, %ecx
    xorl %eax, %eax
    rep stosb
    fninit                   # a coprocessor clears its status word; without one it stays
    movw $0x5A5A, ditdahsCoprocessor
    fnstsw ditdahsCoprocessor
    cmpb $0, ditdahsCoprocessor
    je 2f
    movw $0x4CFF, %ax
    int $0x21
2:
    fldcw ditdahsControlWord # double precision, so that doubles round as on other systems
    calll ditdahsStart
    .section .rodata
ditdahsControlWord:
    .word 0x027F
    .data
ditdahsCoprocessor:
    .word 0
    .text
)");

extern "C" [[noreturn]] void ditdahsStart() {
  ditdahs::dos::initialiseHeap();
  for (auto* constructor = __init_array_start; constructor != __init_array_end; ++constructor) {
    (*constructor)();
  }
  ditdahs::dos::exitProcess(static_cast<std::uint8_t>(dosMain()));
}

// What the compiler and libstdc++'s headers expect of a C library.
extern "C" {

void* memcpy(void* to, const void* from, std::size_t count) {
  void* result = to;
  asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(count) : : "memory");
  return result;
}

void* memmove(void* to, const void* from, std::size_t count) {
  auto* t = static_cast<unsigned char*>(to);
  const auto* f = static_cast<const unsigned char*>(from);
  if (t <= f || t >= f + count) return memcpy(to, from, count);
  for (std::size_t i = count; i > 0; --i) {
    t[i - 1] = f[i - 1];
    asm volatile("" ::: "memory");  // kept a loop, not made a call to memmove
  }
  return to;
}

void* memset(void* to, int value, std::size_t count) {
  void* result = to;
  asm volatile("rep stosb" : "+D"(to), "+c"(count) : "a"(value) : "memory");
  return result;
}

int memcmp(const void* a, const void* b, std::size_t count) {
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  for (std::size_t i = 0; i < count; ++i) {
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  }
  return 0;
}

const void* memchr(const void* bytes, int value, std::size_t count) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (std::size_t i = 0; i < count; ++i) {
    if (p[i] == static_cast<unsigned char>(value)) return p + i;
  }
  return nullptr;
}

std::size_t strlen(const char* text) {
  std::size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

void abort() { ditdahs::failRun("Internal error"); }

// 64-bit shifts and division for a 32-bit processor, by halves.
namespace {
struct Halves {
  std::uint32_t low;
  std::uint32_t high;
};
std::uint64_t join(Halves h) { return std::bit_cast<std::uint64_t>(h); }
Halves split(std::uint64_t v) { return std::bit_cast<Halves>(v); }
}  // namespace

std::uint64_t __ashldi3(std::uint64_t value, int count) {
  Halves h = split(value);
  if (count >= 32) return join({0, h.low << (count - 32)});
  if (count == 0) return value;
  return join({h.low << count, (h.high << count) | (h.low >> (32 - count))});
}

std::uint64_t __lshrdi3(std::uint64_t value, int count) {
  Halves h = split(value);
  if (count >= 32) return join({h.high >> (count - 32), 0});
  if (count == 0) return value;
  return join({(h.low >> count) | (h.high << (32 - count)), h.high >> count});
}

std::int64_t __ashrdi3(std::int64_t value, int count) {
  Halves h = split(static_cast<std::uint64_t>(value));
  const auto high = static_cast<std::int32_t>(h.high);
  if (count >= 32) {
    return static_cast<std::int64_t>(join({static_cast<std::uint32_t>(high >> (count - 32)),
                                           static_cast<std::uint32_t>(high >> 31)}));
  }
  if (count == 0) return value;
  return static_cast<std::int64_t>(join(
      {(h.low >> count) | (h.high << (32 - count)), static_cast<std::uint32_t>(high >> count)}));
}

// 64-bit division, by shifts and subtractions.
std::uint64_t __udivmoddi4(std::uint64_t num, std::uint64_t den, std::uint64_t* remainder) {
  if (den == 0) ditdahs::failRun("Division by zero");
  std::uint64_t quotient = 0;
  int shift = 0;
  while (den <= num && (den >> 63) == 0 && (den << 1) <= num) {
    den <<= 1;
    ++shift;
  }
  for (; shift >= 0; --shift) {
    quotient <<= 1;
    if (num >= den) {
      num -= den;
      quotient |= 1;
    }
    den >>= 1;
  }
  if (remainder != nullptr) *remainder = num;
  return quotient;
}

std::uint64_t __udivdi3(std::uint64_t a, std::uint64_t b) { return __udivmoddi4(a, b, nullptr); }

std::uint64_t __umoddi3(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r = 0;
  __udivmoddi4(a, b, &r);
  return r;
}

std::int64_t __divdi3(std::int64_t a, std::int64_t b) {
  const bool negative = (a < 0) != (b < 0);
  const std::uint64_t q = __udivdi3(a < 0 ? 0 - static_cast<std::uint64_t>(a) : a,
                                    b < 0 ? 0 - static_cast<std::uint64_t>(b) : b);
  return negative ? -static_cast<std::int64_t>(q) : static_cast<std::int64_t>(q);
}

std::int64_t __moddi3(std::int64_t a, std::int64_t b) {
  const std::uint64_t r = __umoddi3(a < 0 ? 0 - static_cast<std::uint64_t>(a) : a,
                                    b < 0 ? 0 - static_cast<std::uint64_t>(b) : b);
  return a < 0 ? -static_cast<std::int64_t>(r) : static_cast<std::int64_t>(r);
}

// The C++ ABI.
void* __dso_handle = nullptr;
int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }  // the process ends whole
[[noreturn]] void __cxa_pure_virtual() { ditdahs::failRun("Internal error"); }

}  // extern "C"

void* operator new(std::size_t bytes) { return ditdahs::dos::allocateOrFail(bytes); }
void* operator new[](std::size_t bytes) { return ditdahs::dos::allocateOrFail(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
  return ditdahs::dos::allocate(bytes);
}
void operator delete(void* pointer) noexcept { ditdahs::dos::release(pointer); }
void operator delete[](void* pointer) noexcept { ditdahs::dos::release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { ditdahs::dos::release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { ditdahs::dos::release(pointer); }

// What libstdc++'s headers call where a hosted build would throw.
namespace std {
void __throw_bad_alloc() { ditdahs::failRun("Not enough memory"); }
void __throw_bad_array_new_length() { ditdahs::failRun("Not enough memory"); }
void __throw_length_error(const char*) { ditdahs::failRun("Not enough memory"); }
void __throw_logic_error(const char*) { ditdahs::failRun("Internal error"); }
void __throw_out_of_range(const char*) { ditdahs::failRun("Internal error"); }
void __throw_out_of_range_fmt(const char*, ...) { ditdahs::failRun("Internal error"); }
void __throw_invalid_argument(const char*) { ditdahs::failRun("Internal error"); }
}  // namespace std
