// numberValue over arbitrary bytes.
#include <cmath>
#include <cstdint>
#include <optional>

#include "check.h"
#include "common/text.h"
#include "settings/number_value.h"
#include "support/failing.h"

namespace {

std::optional<double> read(const std::string& text) {
  double value = 0;
  if (ditdahs::testing::failureOf([&] { value = ditdahs::numberValue(text); })) return std::nullopt;
  return value;
}

bool same(std::optional<double> a, std::optional<double> b) {
  return a.has_value() == b.has_value() && (!a || *a == *b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = ditdahs::fuzz::bytes(data, size);
  const auto value = read(text);
  if (value) FUZZ_CHECK(std::isfinite(*value));
  // Letter case never matters (E, D, H, O and the hexadecimal digits).
  FUZZ_CHECK(same(value, read(ditdahs::upperAscii(text))));
  // Nor do blanks before the number.
  FUZZ_CHECK(same(value, read(" \t\r\n" + text)));
  // A byte that can neither continue a number nor mark it changes nothing.
  FUZZ_CHECK(same(value, read(text + "X")));
  return 0;
}
