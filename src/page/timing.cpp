#include "page/timing.h"

#include <cstdint>

namespace ditdahs {
namespace {

// floor(x * 100), the product taken exactly, as a Single.
Single floorOfHundredfold(Single x) {
  if (!x.isFinite()) return x;
  // The product is the significand's times 100, below 2^31, with x's exponent.
  const std::uint32_t product = x.significand() * 100;
  if (x.exponent() >= 0) return Single::nearest(x.negative(), product, x.exponent());
  const int fractionBits = -x.exponent();
  std::uint32_t whole = fractionBits < 32 ? product >> fractionBits : 0;
  const bool fraction =
      fractionBits < 32 ? (product & ((std::uint32_t{1} << fractionBits) - 1)) != 0 : product != 0;
  if (x.negative() && fraction) ++whole;  // down, to the larger magnitude
  return Single::nearest(x.negative(), whole, 0);
}

}  // namespace

PageTiming computeDotLength(Double speed, Double tone) {
  constexpr Single kSixty = Single::whole(60);
  constexpr Single kForty = Single::whole(40);
  PageTiming timing;
  timing.toneHz = tone.toSingle();
  timing.wordsPerMinute = speed.toSingle();
  const Single a = kSixty / timing.wordsPerMinute;
  const Single b = a / kForty;
  timing.dotLength = floorOfHundredfold(b);
  return timing;
}

}  // namespace ditdahs
