#include "host/dos/runtime.h"

#include <cstddef>
#include <cstdint>
#include <new>

#include "common/failure.h"
#include "host/dos/heap.h"
#include "host/dos/interrupts.h"
#include "host/dos/wide_arithmetic.h"

// Provided by the linker script.
extern "C" {
extern char __bss_start[];
extern char __bss_end[];
extern char __heap_end[];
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

struct Runtime {
  TrapFrame* trap = nullptr;
  Cleanup* cleanups = nullptr;
  Heap heap;
};

Runtime runtime;

// The heap: all between .bss and the stack (src/host/dos/dos.ld).
void initialiseHeap() {
  runtime.heap.reset(__bss_end, static_cast<std::size_t>(__heap_end - __bss_end));
}

void* allocateOrFail(std::size_t bytes) {
  void* pointer = runtime.heap.allocate(bytes);
  if (pointer == nullptr) failRun("Not enough memory");
  return pointer;
}

}  // namespace

void writeToHandle(std::uint16_t handle, std::string_view bytes) {
  while (!bytes.empty()) {
    Registers r;
    r.ax = 0x4000;
    r.bx = handle;
    r.cx = static_cast<std::uint32_t>(bytes.size() < kLargestWrite ? bytes.size() : kLargestWrite);
    r.dx = offsetOf(bytes.data());
    callDos(r);
    if (r.carry || r.ax16() == 0) return;
    bytes.remove_prefix(r.ax16());
  }
}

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

// The handler leaves every register but AL as DOS gave it, and records the
// error in a word of the program's own segment (CS = DS here, DS is DOS's
// there): the error code, and 1 in the high byte.
asm(R"(
    .text
    .globl ditdahsFailCriticalError
ditdahsFailCriticalError:
    movw %di, %cs:ditdahsCriticalError
    movb $1, %cs:ditdahsCriticalError+1
    movb $3, %al
    iretw
    .bss
    .p2align 1
ditdahsCriticalError:
    .word 0
    .text
)");

extern "C" volatile std::uint16_t ditdahsCriticalError;

std::uint16_t takeCriticalError() {
  const std::uint16_t met = ditdahsCriticalError;
  if (met == 0) return 0;
  ditdahsCriticalError = 0;
  return static_cast<std::uint16_t>(0x100 | (met & 0xFF));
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
    dos::writeToHandle(2, "ditdahs: ");
    dos::writeToHandle(2, cause);
    dos::writeToHandle(2, "\r\n");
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

// The entry: the image is at 0x100 of its segment, CS = DS = ES = SS. Up
// to ditdahsStartOn386 the code is 8086 code, so that any processor can say
// why it stops: an 8086 or 80186 keeps bits 12 to 15 of FLAGS set, an 80286
// in real mode keeps bits 12 to 14 clear. The memory check reads from the
// program segment prefix the segment past the memory DOS gave the program.
// Each stop writes one line to standard error (INT 21h AH=40h, handle 2,
// which every DOS from 2.0 has) and ends with status 255.
asm(R"(
    .section .start, "ax"
    .globl _start
_start:
    pushfw
    popw %ax
    movw %ax, %cx
    andw $0x0FFF, %ax        # FLAGS with bits 12 to 15 cleared
    pushw %ax
    popfw
    pushfw
    popw %ax
    andw $0xF000, %ax
    cmpw $0xF000, %ax        # all four set again: an 8086 or 80186
    je .Lold
    movw %cx, %ax
    orw $0x7000, %ax         # FLAGS with bits 12 to 14 set
    pushw %ax
    popfw
    pushfw
    popw %ax
    pushw %cx
    popfw                    # FLAGS as they were
    testw $0x7000, %ax       # all three clear again: an 80286
    jz .Lold
    movw 2, %ax              # the segment past the memory DOS gave the program
    movw %cs, %bx
    subw %bx, %ax
    cmpw $__memory_paragraphs, %ax
    jae .Lon386
    movw $ditdahsNoMemory, %dx
    movw $ditdahsNoMemoryEnd - ditdahsNoMemory, %cx
    jmp .Lstop
.Lold:
    movw $ditdahsOld, %dx
    movw $ditdahsOldEnd - ditdahsOld, %cx
.Lstop:
    movw $2, %bx
    movb $0x40, %ah
    int $0x21
    movw $0x4CFF, %ax
    int $0x21
    .globl ditdahsStartOn386
ditdahsStartOn386:
.Lon386:
    movzwl %sp, %esp         # from here on, 386 code
    cld
    movl $__bss_start, %edi
    movl $__bss_end, %ecx
    subl %edi, %ecx
    xorl %eax, %eax
    rep stosb
    calll ditdahsStart
    .section .rodata
ditdahsOld:
    .ascii "DITDAHS.COM needs a 386 processor or later.\r\n"
ditdahsOldEnd:
ditdahsNoMemory:
    .ascii "DITDAHS.COM needs 64 KB of free memory.\r\n"
ditdahsNoMemoryEnd:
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

// The copies, fills and searches go four bytes at a time, or one string
// instruction over all of them: on a 386 a byte loop costs several times as
// much. Every pointer is an offset in the one segment (DS = ES), and every
// length below 64 KB, so the string instructions' 16-bit SI, DI and CX hold
// them.
void* memcpy(void* to, const void* from, std::size_t count) {
  void* result = to;
  std::size_t words = count / 4;
  std::size_t rest = count % 4;
  asm volatile("rep movsl" : "+D"(to), "+S"(from), "+c"(words) : : "memory");
  asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(rest) : : "memory");
  return result;
}

// Forwards where the copy cannot overwrite what it has yet to read, else
// backwards from the last byte: the last count % 4 bytes one at a time,
// then the words below them.
void* memmove(void* to, const void* from, std::size_t count) {
  auto* t = static_cast<unsigned char*>(to);
  const auto* f = static_cast<const unsigned char*>(from);
  if (t <= f || t >= f + count) return memcpy(to, from, count);
  const std::size_t words = count / 4;
  std::size_t rest = count % 4;
  t += count - 1;
  f += count - 1;
  asm volatile(
      "std\n\t"
      "rep movsb\n\t"
      "subl $3, %%esi\n\t"
      "subl $3, %%edi\n\t"
      "movl %[words], %%ecx\n\t"
      "rep movsl\n\t"
      "cld"
      : "+D"(t), "+S"(f), "+c"(rest)
      : [words] "r"(words)
      : "memory", "cc");
  return to;
}

void* memset(void* to, int value, std::size_t count) {
  void* result = to;
  const std::uint32_t fill = static_cast<std::uint8_t>(value) * 0x01010101u;
  std::size_t words = count / 4;
  std::size_t rest = count % 4;
  asm volatile("rep stosl" : "+D"(to), "+c"(words) : "a"(fill) : "memory");
  asm volatile("rep stosb" : "+D"(to), "+c"(rest) : "a"(fill) : "memory");
  return result;
}

// REPE CMPSB stops past the first pair that differs, or past the last pair:
// the pair before SI and DI says which.
[[gnu::noinline]] int memcmp(const void* a, const void* b, std::size_t count) {
  if (count == 0) return 0;
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  asm volatile("repe cmpsb" : "+S"(x), "+D"(y), "+c"(count) : : "memory", "cc");
  if (x[-1] == y[-1]) return 0;
  return x[-1] < y[-1] ? -1 : 1;
}

// REPNE SCASB stops past the first byte that matches, or past the last byte.
[[gnu::noinline]] const void* memchr(const void* bytes, int value, std::size_t count) {
  if (count == 0) return nullptr;
  const auto* p = static_cast<const unsigned char*>(bytes);
  const auto byte = static_cast<unsigned char>(value);
  asm volatile("repne scasb" : "+D"(p), "+c"(count) : "a"(byte) : "memory", "cc");
  return p[-1] == byte ? p - 1 : nullptr;
}

[[gnu::noinline]] std::size_t strlen(const char* text) {
  const char* end = text;
  std::uint32_t most = 0xFFFF;
  asm volatile("repne scasb" : "+D"(end), "+c"(most) : "a"(0) : "memory", "cc");
  return static_cast<std::size_t>(end - text - 1);
}

void abort() { ditdahs::failRun("Internal error"); }

// What the compiler calls for a 64-bit left shift and division
// (host/dos/wide_arithmetic.h); it needs no other 64-bit helper here.
std::uint64_t __ashldi3(std::uint64_t value, int count) {
  return ditdahs::dos::shiftLeftWide(value, count);
}
std::uint64_t __udivdi3(std::uint64_t a, std::uint64_t b) { return ditdahs::dos::divideWide(a, b); }

// The C++ ABI.
void* __dso_handle = nullptr;
int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }  // the process ends whole
[[noreturn]] void __cxa_pure_virtual() { ditdahs::failRun("Internal error"); }

}  // extern "C"

void* operator new(std::size_t bytes) { return ditdahs::dos::allocateOrFail(bytes); }
void* operator new[](std::size_t bytes) { return ditdahs::dos::allocateOrFail(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
  return ditdahs::dos::runtime.heap.allocate(bytes);
}
void operator delete(void* pointer) noexcept { ditdahs::dos::runtime.heap.release(pointer); }
void operator delete[](void* pointer) noexcept { ditdahs::dos::runtime.heap.release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept {
  ditdahs::dos::runtime.heap.release(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
  ditdahs::dos::runtime.heap.release(pointer);
}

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
