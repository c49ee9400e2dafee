// The real system calls of the Linux host, counted, one of them failed on
// purpose, and the descriptors a process holds: for the tests that look at
// the host's rare error paths in this process.
#pragma once

#include <array>
#include <filesystem>
#include <functional>

#include "host/posix/posix_calls.h"

namespace ditdahs::testing {

// The real calls, counted; the n-th of one kind fails with error (none when
// n is 0). before, when set, runs ahead of every call, as another process
// may act between two calls.
class FaultyCalls : public posix::SystemCalls {
 public:
  FaultyCalls() = default;
  FaultyCalls(posix::Call kind, int n, int error) : kind_(kind), n_(n), error_(error) {}

  int made(posix::Call kind) const { return counts_[static_cast<std::size_t>(kind)]; }
  // The next call of kind fails with error, and no other.
  void failNext(posix::Call kind, int error) {
    kind_ = kind;
    n_ = made(kind) + 1;
    error_ = error;
  }

  std::function<void(posix::Call)> before;

 protected:
  int fault(posix::Call call) override {
    if (before) before(call);
    const int count = ++counts_[static_cast<std::size_t>(call)];
    return call == kind_ && count == n_ ? error_ : 0;
  }

 private:
  posix::Call kind_ = posix::Call::openat;
  int n_ = 0;
  int error_ = 0;
  std::array<int, posix::kCallKinds> counts_{};
};

// The descriptors this process has open.
inline std::size_t openDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

}  // namespace ditdahs::testing
