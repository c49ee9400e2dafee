#include "common/binary_number.h"

namespace ditdahs {
namespace {

constexpr std::uint32_t kSignBit = 0x80000000;
constexpr std::uint32_t kInfinityBits = 0x7F800000;
constexpr std::uint32_t kQuietNan = 0x7FC00000;
constexpr std::uint32_t kLeadingBit = 0x00800000;  // of a normal Single's significand
constexpr int kLowestExponent = -149;              // of the lowest bit of a subnormal

Single signedInfinity(bool negative) {
  return Single::fromBits((negative ? kSignBit : 0) | kInfinityBits);
}

Single signedZero(bool negative) { return Single::fromBits(negative ? kSignBit : 0); }

// A finite non-zero Single's value as significand times 2^exponent, the
// significand from 2^23 up to but not including 2^24.
struct Normalized {
  std::uint32_t significand;
  int exponent;
};

Normalized normalized(Single x) {
  const int shift = std::countl_zero(x.significand()) - 8;
  return {x.significand() << shift, x.exponent() - shift};
}

// floor(num * 2^bits / den) and whether anything is left over, for den below
// 2^24 and num below 2 * den, in steps of 7 bits: each step's dividend stays
// below 2^32.
std::uint32_t dividedSignificand(std::uint32_t num, std::uint32_t den, int bits, bool& rest) {
  std::uint32_t quotient = 0;
  while (bits > 0) {
    const int step = bits < 7 ? bits : 7;
    num <<= step;
    quotient = quotient << step | num / den;
    num %= den;
    bits -= step;
  }
  rest = num != 0;
  return quotient;
}

}  // namespace

Single Single::nearest(bool negative, std::uint32_t significand, int exponent, bool sticky) {
  if (significand == 0) return signedZero(negative);
  // The leading bit goes to bit 23, or as far as the subnormals allow.
  int shift = 8 - std::countl_zero(significand);  // to the right
  if (exponent + shift < kLowestExponent) shift = kLowestExponent - exponent;
  if (shift <= 0) {
    significand <<= -shift;  // exact: no sticky value comes with so few bits
  } else if (shift > 32 - std::countl_zero(significand)) {
    significand = 0;  // below half the smallest subnormal
  } else {
    const std::uint32_t below = significand & ((std::uint32_t{1} << (shift - 1)) - 1);
    const bool half = ((significand >> (shift - 1)) & 1) != 0;
    sticky = sticky || below != 0;
    significand = shift < 32 ? significand >> shift : 0;
    if (half && (sticky || (significand & 1) != 0)) ++significand;
  }
  exponent += shift;
  if (significand == 2 * kLeadingBit) {  // rounded up to the next power of two
    significand = kLeadingBit;
    ++exponent;
  }
  const std::uint32_t sign = negative ? kSignBit : 0;
  if (significand < kLeadingBit) return fromBits(sign | significand);  // subnormal or zero
  const int biased = exponent + kBias + 23;
  if (biased >= 0xFF) return signedInfinity(negative);
  return fromBits(sign | static_cast<std::uint32_t>(biased) << 23 | (significand & kFraction));
}

Single Single::times(std::uint32_t factor) const {
  if (isNan() || (!isFinite() && factor == 0)) return fromBits(kQuietNan);
  if (!isFinite()) return *this;
  return nearest(negative(), significand() * factor, exponent());  // exact below 2^32
}

Single operator/(Single x, Single y) {
  const bool negative = x.negative() != y.negative();
  if (x.isNan() || y.isNan()) return Single::fromBits(kQuietNan);
  if (!x.isFinite()) return y.isFinite() ? signedInfinity(negative) : Single::fromBits(kQuietNan);
  if (!y.isFinite()) return signedZero(negative);
  if (y.isZero()) return x.isZero() ? Single::fromBits(kQuietNan) : signedInfinity(negative);
  if (x.isZero()) return signedZero(negative);
  Normalized a = normalized(x);
  const Normalized b = normalized(y);
  if (a.significand < b.significand) {
    a.significand <<= 1;
    --a.exponent;
  }
  // From 2^25 up to 2^26: 24 bits, the one that decides the rounding and one
  // more, the remainder sticky.
  bool rest = false;
  const std::uint32_t quotient = dividedSignificand(a.significand, b.significand, 25, rest);
  return Single::nearest(negative, quotient, a.exponent - b.exponent - 25, rest);
}

Single Double::toSingle() const {
  const int biased = static_cast<int>(bits_ >> 52) & 0x7FF;
  const std::uint64_t fraction = bits_ & kFraction;
  if (biased == 0x7FF) {
    if (fraction == 0) return signedInfinity(negative());
    return Single::fromBits((negative() ? kSignBit : 0) | kQuietNan |
                            static_cast<std::uint32_t>(fraction >> 29));
  }
  // A subnormal lies far below half the smallest subnormal Single.
  if (biased == 0) return signedZero(negative());
  // The 53-bit significand's top 32 bits, the rest sticky.
  const std::uint64_t significand = fraction | (kFraction + 1);
  return Single::nearest(negative(), static_cast<std::uint32_t>(significand >> 21),
                         biased - kBias - 52 + 21, (significand & 0x1FFFFF) != 0);
}

}  // namespace ditdahs
