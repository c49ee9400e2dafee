// The trap on a system with C++ exceptions: a failure is thrown, and what the
// stages had open closes itself as it goes.
#include "common/failure.h"

#include <new>
#include <stdexcept>

namespace ditdahs {
namespace {

class RunFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace

void failRun(std::string_view cause) { throw RunFailure(std::string(cause)); }

bool runTrapped(void (*body)(void*), void* context, std::string& cause) {
  try {
    body(context);
    return true;
  } catch (const RunFailure& failure) {
    cause = failure.what();
  } catch (const std::bad_alloc&) {
    cause = "Not enough memory";
  } catch (const std::exception& failure) {
    cause = failure.what();
  }
  return false;
}

}  // namespace ditdahs
