// The small runtime of the DOS build: what a hosted C++ program gets from its
// C and C++ libraries, and the failure trap without exceptions. A failure
// jumps back to the innermost trap; what the stages had open is closed on
// the way by the cleanups registered for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ditdahs::dos {

// Something to undo when a failure leaves the code that holds it: a file to
// close, a temporary file to remove. Registered while it is needed.
class Cleanup {
 public:
  Cleanup() = default;
  Cleanup(const Cleanup&) = delete;
  Cleanup& operator=(const Cleanup&) = delete;

  // Registers run(context), to be run if a failure passes before release().
  void hold(void (*run)(void*), void* context);
  void release();

 private:
  friend void runCleanupsDownTo(Cleanup* last);
  void (*run_)(void*) = nullptr;
  void* context_ = nullptr;
  Cleanup* below_ = nullptr;
  bool held_ = false;
};

// The most one DOS write (INT 21h AH=40h) is given, to a file or the console.
inline constexpr std::size_t kLargestWrite = 0x8000;

// bytes to a handle (1 standard output, 2 standard error) as they are, in
// writes of at most kLargestWrite bytes. Never fails: what DOS does not take
// is dropped, so that the run goes on.
void writeToHandle(std::uint16_t handle, std::string_view bytes);

// Ends the process with status at once (INT 21h AH=4Ch).
[[noreturn]] void exitProcess(std::uint8_t status);

// The critical-error handler (INT 24h), for the vector: it fails the call
// that met the error (AL = 3), as DOS 3.3 and later allow, and records it.
extern "C" void ditdahsFailCriticalError();

// The error code (DI at INT 24h: 0 write-protected, 2 not ready, 0Dh a
// sharing violation, ...) with 100h added, of the last critical error since
// the last time this was asked; 0 for none. Asking forgets it.
std::uint16_t takeCriticalError();

}  // namespace ditdahs::dos
