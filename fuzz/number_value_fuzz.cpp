// numberValue over arbitrary bytes.
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>

#include "check.h"
#include "common/text.h"
#include "settings/number_value.h"
#include "support/failing.h"
#include "support/floating.h"

namespace {

using ditdahs::Double;

std::optional<Double> read(const std::string& text) {
  Double value;
  if (ditdahs::testing::failureOf([&] { value = ditdahs::numberValue(text); })) return std::nullopt;
  return value;
}

bool same(std::optional<Double> a, std::optional<Double> b) {
  return a.has_value() == b.has_value() && (!a || a->bits() == b->bits());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using ditdahs::testing::valueOf;
  const std::string text = ditdahs::fuzz::bytes(data, size);
  const auto value = read(text);
  if (value) {
    const double number = valueOf(*value);
    FUZZ_CHECK(std::isfinite(number));
    // What the settings and the timing make of it, as the machine would.
    FUZZ_CHECK(value->within(Double::whole(5), Double::whole(50)) == (number >= 5 && number <= 50));
    FUZZ_CHECK(value->toSingle().bits() ==
               std::bit_cast<std::uint32_t>(static_cast<float>(number)));
  }
  // Letter case never matters (E, D, H, O and the hexadecimal digits).
  FUZZ_CHECK(same(value, read(ditdahs::upperAscii(text))));
  // Nor do blanks before the number.
  FUZZ_CHECK(same(value, read(" \t\r\n" + text)));
  // A byte that can neither continue a number nor mark it changes nothing.
  FUZZ_CHECK(same(value, read(text + "X")));
  return 0;
}
