// IEEE 754 binary numbers held as their bits, with the little arithmetic the
// program does on them, by integer arithmetic alone: every build computes
// the same results, and none needs a coprocessor or a library's routines.
#pragma once

#include <bit>
#include <cstdint>

namespace ditdahs {

// A binary32 number: 1 sign bit, 8 exponent bits, 23 fraction bits.
class Single {
 public:
  constexpr Single() = default;  // +0
  static constexpr Single fromBits(std::uint32_t bits) {
    Single x;
    x.bits_ = bits;
    return x;
  }

  // The Single nearest to significand times 2 to the power exponent, a tie
  // going to the even one; 0 below the smallest subnormal, infinity beyond the
  // largest. sticky says that the value lies a little above that, by less than
  // one unit of the significand's lowest bit; it is taken only with a
  // significand of at least 2^24, whose own bits hold the rounding position.
  static Single nearest(bool negative, std::uint32_t significand, int exponent,
                        bool sticky = false);
  // n exactly, for n up to 2^24 (beyond, its lowest bits are cut off).
  static constexpr Single whole(std::uint32_t n) {
    if (n == 0) return Single();
    const int shift = std::countl_zero(n) - 8;  // the leading bit to bit 23
    const std::uint32_t significand = shift >= 0 ? n << shift : n >> -shift;
    const auto biased = static_cast<std::uint32_t>(kBias + 23 - shift);
    return fromBits(biased << 23 | (significand & kFraction));
  }

  constexpr std::uint32_t bits() const { return bits_; }
  constexpr bool negative() const { return (bits_ >> 31) != 0; }
  constexpr bool isNan() const { return (bits_ & kMagnitude) > kInfinity; }
  constexpr bool isFinite() const { return (bits_ & kMagnitude) < kInfinity; }
  constexpr bool isZero() const { return (bits_ & kMagnitude) == 0; }

  // A finite value is significand() times 2 to the power exponent(), the
  // significand below 2^24 (below 2^23 for a subnormal or zero).
  constexpr std::uint32_t significand() const {
    const std::uint32_t fraction = bits_ & kFraction;
    return biased() == 0 ? fraction : fraction | (kFraction + 1);
  }
  constexpr int exponent() const { return (biased() == 0 ? 1 : biased()) - kBias - 23; }

  // This times a whole number below 256, rounded to the nearest Single, a tie
  // to the even one (a NaN for infinity times 0).
  Single times(std::uint32_t factor) const;

  // Rounded to the nearest Single, a tie to the even one, as IEEE 754 defines
  // it (a NaN for 0 / 0 and infinity / infinity).
  friend Single operator/(Single x, Single y);

 private:
  static constexpr std::uint32_t kMagnitude = 0x7FFFFFFF;
  static constexpr std::uint32_t kInfinity = 0x7F800000;
  static constexpr std::uint32_t kFraction = 0x007FFFFF;
  static constexpr int kBias = 127;

  constexpr int biased() const { return static_cast<int>(bits_ >> 23) & 0xFF; }

  std::uint32_t bits_ = 0;
};

// A binary64 number: 1 sign bit, 11 exponent bits, 52 fraction bits.
class Double {
 public:
  constexpr Double() = default;  // +0
  static constexpr Double fromBits(std::uint64_t bits) {
    Double x;
    x.bits_ = bits;
    return x;
  }
  // value exactly (every value below 2^53 in magnitude).
  static constexpr Double whole(std::int64_t value) {
    const bool negative = value < 0;
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    if (magnitude == 0) return Double();
    const int shift = std::countl_zero(magnitude) - 11;  // the leading bit to bit 52
    const std::uint64_t significand = magnitude << shift;
    const auto biased = static_cast<std::uint64_t>(kBias + 52 - shift);
    return fromBits((negative ? kSign : 0) | biased << 52 | (significand & kFraction));
  }

  constexpr std::uint64_t bits() const { return bits_; }
  constexpr bool negative() const { return (bits_ >> 63) != 0; }
  constexpr bool isNan() const { return (bits_ & kMagnitude) > kInfinity; }
  constexpr bool isFinite() const { return (bits_ & kMagnitude) < kInfinity; }
  constexpr Double negated() const { return fromBits(bits_ ^ kSign); }

  // Rounded to the nearest Single, a tie to the even one.
  Single toSingle() const;

  // Whether low <= this <= high in IEEE 754 order, for positive finite low
  // and high: positive Doubles order as their bits do, and the bits of every
  // negative value (-0 included) and of every NaN lie above high's.
  constexpr bool within(Double low, Double high) const {
    return bits_ >= low.bits_ && bits_ <= high.bits_;
  }

 private:
  static constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
  static constexpr std::uint64_t kMagnitude = kSign - 1;
  static constexpr std::uint64_t kInfinity = std::uint64_t{0x7FF} << 52;
  static constexpr std::uint64_t kFraction = (std::uint64_t{1} << 52) - 1;
  static constexpr int kBias = 1023;

  std::uint64_t bits_ = 0;
};

}  // namespace ditdahs
