#include "common/exact_decimal.h"

#include <algorithm>
#include <bit>

namespace ditdahs {
namespace {

// A non-negative integer of up to kLimbs 32-bit limbs, lowest first.
template <std::size_t kLimbs>
class BigNumber {
 public:
  explicit BigNumber(std::uint64_t value = 0) {
    limb_[0] = static_cast<std::uint32_t>(value);
    limb_[1] = static_cast<std::uint32_t>(value >> 32);
    used_ = 2;
    trim();
  }

  int bits() const {
    if (used_ == 0) return 0;
    return (used_ - 1) * 32 + (32 - std::countl_zero(limb_[used_ - 1]));
  }

  bool isZero() const { return used_ == 0; }

  void multiplyBy(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (int i = 0; i < used_; ++i) {
      const std::uint64_t product = static_cast<std::uint64_t>(limb_[i]) * factor + carry;
      limb_[i] = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) limb_[used_++] = static_cast<std::uint32_t>(carry);
  }

  void add(std::uint32_t value) {
    std::uint64_t carry = value;
    for (int i = 0; carry != 0; ++i) {
      if (i == used_) limb_[used_++] = 0;
      const std::uint64_t sum = static_cast<std::uint64_t>(limb_[i]) + carry;
      limb_[i] = static_cast<std::uint32_t>(sum);
      carry = sum >> 32;
    }
  }

  void multiplyByPowerOfTen(int power) {
    for (; power >= 9; power -= 9) multiplyBy(1'000'000'000);
    for (; power > 0; --power) multiplyBy(10);
  }

  void shiftLeft(int count) {
    const int limbs = count / 32;
    const int bits = count % 32;
    if (isZero()) return;
    if (bits != 0) {
      std::uint32_t carry = 0;
      for (int i = 0; i < used_; ++i) {
        const std::uint32_t next = limb_[i] >> (32 - bits);
        limb_[i] = (limb_[i] << bits) | carry;
        carry = next;
      }
      if (carry != 0) limb_[used_++] = carry;
    }
    if (limbs != 0) {
      for (int i = used_ - 1; i >= 0; --i) limb_[i + limbs] = limb_[i];
      for (int i = 0; i < limbs; ++i) limb_[i] = 0;
      used_ += limbs;
    }
  }

  void shiftRightOne() {
    for (int i = 0; i < used_; ++i) {
      limb_[i] = (limb_[i] >> 1) | (i + 1 < used_ ? limb_[i + 1] << 31 : 0);
    }
    trim();
  }

  int compare(const BigNumber& other) const {
    if (used_ != other.used_) return used_ < other.used_ ? -1 : 1;
    for (int i = used_ - 1; i >= 0; --i) {
      if (limb_[i] != other.limb_[i]) return limb_[i] < other.limb_[i] ? -1 : 1;
    }
    return 0;
  }

  // this - other, where other is not larger.
  void subtract(const BigNumber& other) {
    std::uint32_t borrow = 0;
    for (int i = 0; i < used_; ++i) {
      const std::uint64_t take =
          static_cast<std::uint64_t>(i < other.used_ ? other.limb_[i] : 0) + borrow;
      borrow = limb_[i] < take ? 1 : 0;
      limb_[i] = static_cast<std::uint32_t>(static_cast<std::uint64_t>(limb_[i]) - take);
    }
    trim();
  }

 private:
  void trim() {
    while (used_ > 0 && limb_[used_ - 1] == 0) --used_;
  }

  std::uint32_t limb_[kLimbs] = {};
  int used_ = 0;
};

// Enough for ten to the 360th shifted by 1200 bits: 19 digits and any
// exponent that gives a Double.
using Number = BigNumber<90>;

// floor(num / den), known to be below 2^(bits + 1); num keeps the remainder.
template <std::size_t kLimbs>
std::uint64_t divide(BigNumber<kLimbs>& num, BigNumber<kLimbs> den, int bits) {
  den.shiftLeft(bits);
  std::uint64_t quotient = 0;
  for (int i = bits; i >= 0; --i) {
    if (num.compare(den) >= 0) {
      num.subtract(den);
      quotient |= std::uint64_t{1} << i;
    }
    den.shiftRightOne();
  }
  return quotient;
}

// How the remainder compares with half the divisor: -1, 0 or 1.
int againstHalf(Number remainder, const Number& den) {
  remainder.shiftLeft(1);
  return remainder.compare(den);
}

constexpr std::int64_t kLargestExponent = 330;    // 1E330 is past every Double
constexpr std::int64_t kSmallestExponent = -360;  // 1E19 * 1E-360 rounds to 0
constexpr Double kInfinity = Double::fromBits(std::uint64_t{0x7FF} << 52);
constexpr std::size_t kKeptDigits = 800;  // of a decimal number written out
// Every whole number below this is a Double exactly.
constexpr std::uint64_t kExactlyWhole = std::uint64_t{1} << 53;

constexpr std::uint32_t kEightDigits = 10'000'000;  // the first number of eight digits

// The first seven digits of a value, the power of ten of the first, and
// whether what lies below the seventh is half a unit of it or more.
struct CutDigits {
  std::uint32_t digits;
  int power;
  bool halfOrMore;
};

// For a value from 1 up to 2^23, in 64 bits: in fixed point with 40 bits of
// fraction it stays below 2^63, and times 10 to the power of the digits it
// has after the point among seven, below 10^7 * 2^40 < 2^64.
CutDigits fixedPointDigits(std::uint32_t significand, int exponent) {
  constexpr int kFraction = 40;
  const std::uint64_t fixed = std::uint64_t{significand} << (exponent + kFraction);
  const auto whole = static_cast<std::uint32_t>(fixed >> kFraction);
  CutDigits cut{0, 0, false};
  std::uint32_t scale = kEightDigits / 10;
  for (std::uint32_t next = 10; next <= whole; next *= 10) {
    ++cut.power;
    scale /= 10;
  }
  const std::uint64_t scaled = fixed * scale;
  cut.digits = static_cast<std::uint32_t>(scaled >> kFraction);
  cut.halfOrMore = ((scaled >> (kFraction - 1)) & 1) != 0;
  return cut;
}

// For any value, in many limbs. The power of the first digit is first
// estimated as floor((bits - 1) * 0.30103), for a value in [2^(bits - 1),
// 2^bits). Taking log10(2) = 0.30102999... as 0.30103 never lifts the
// estimate above the power for bits from -1300 to 1300, far beyond a
// Single's, so it is the power or one below it.
CutDigits exactDigits(std::uint32_t significand, int exponent, int bits) {
  int power = (bits - 1) * 30103 / 100000 - (bits - 1 < 0 ? 1 : 0);
  for (;;) {
    Number num(significand);
    Number den(1);
    if (exponent >= 0) {
      num.shiftLeft(exponent);
    } else {
      den.shiftLeft(-exponent);
    }
    const int shift = power - 6;  // divide by 10^shift
    if (shift >= 0) {
      den.multiplyByPowerOfTen(shift);
    } else {
      num.multiplyByPowerOfTen(-shift);
    }
    // At least 10^6, and below 10^8 < 2^27.
    const auto digits = static_cast<std::uint32_t>(divide(num, den, 26));
    if (digits >= kEightDigits) {  // the estimate was one below the power
      ++power;
      continue;
    }
    return {digits, power, againstHalf(num, den) >= 0};
  }
}

// The Double nearest to num / den, a tie going to the even one.
template <std::size_t kLimbs>
Double nearestDouble(BigNumber<kLimbs>& num, BigNumber<kLimbs>& den) {
  // The quotient gets 54 or 55 bits: the value is q times 2^-scale.
  int scale = 54 - (num.bits() - den.bits());
  if (scale > 0) {
    num.shiftLeft(scale);
  } else {
    den.shiftLeft(-scale);
  }
  std::uint64_t q = divide(num, den, 55);
  bool sticky = !num.isZero();
  bool half = false;  // the last bit dropped
  // 53 bits, and no ulp below 2^-1074, where the subnormals end.
  while (q >= (std::uint64_t{1} << 53) || scale > 1074) {
    sticky = sticky || half;
    half = (q & 1) != 0;
    q >>= 1;
    --scale;
  }
  if (half && (sticky || (q & 1) != 0)) ++q;
  if (q == (std::uint64_t{1} << 53)) {
    q >>= 1;
    --scale;
  }
  const int biased = -scale + 52 + 1023;                         // of the leading bit at 2^52
  if (q < (std::uint64_t{1} << 52)) return Double::fromBits(q);  // subnormal or zero
  if (biased >= 0x7FF) return kInfinity;
  return Double::fromBits((static_cast<std::uint64_t>(biased) << 52) |
                          (q - (std::uint64_t{1} << 52)));
}

// The Double nearest to num times ten to the power exponent.
template <std::size_t kLimbs>
Double nearestScaled(BigNumber<kLimbs>& num, std::int64_t exponent) {
  BigNumber<kLimbs> den(1);
  if (exponent >= 0) {
    num.multiplyByPowerOfTen(static_cast<int>(exponent));
  } else {
    den.multiplyByPowerOfTen(static_cast<int>(-exponent));
  }
  return nearestDouble(num, den);
}

}  // namespace

Double decimalToDouble(std::uint64_t digits, std::int64_t exponent) {
  if (digits == 0 || exponent < kSmallestExponent) return Double();
  if (exponent > kLargestExponent) return kInfinity;
  // A whole number below 2^53 is a Double exactly: the digits times the
  // power of ten, while the product stays below it, need no division.
  if (exponent >= 0 && digits < kExactlyWhole) {
    std::uint64_t whole = digits;
    std::int64_t power = exponent;
    for (; power > 0 && whole <= (kExactlyWhole - 1) / 10; --power) whole *= 10;
    if (power == 0) return Double::whole(static_cast<std::int64_t>(whole));
  }
  Number num(digits);
  return nearestScaled(num, exponent);
}

Double decimalToDouble(std::string_view digits, std::int64_t exponent) {
  const auto first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) return Double();
  digits.remove_prefix(first);
  // The value lies in [10^(magnitude - 1), 10^magnitude): past the largest
  // Double from 10^309, below half the smallest subnormal under 10^-324.
  const std::int64_t magnitude = exponent + static_cast<std::int64_t>(digits.size());
  if (magnitude > 309) return kInfinity;
  if (magnitude < -324) return Double();
  // No Double lies halfway between two others with more than 767 significant
  // digits, so digits past the 800th count only as being all zeros or not:
  // a 1 after the 800th stands for any that are not.
  const std::size_t kept = std::min<std::size_t>(digits.size(), kKeptDigits);
  const bool dropped = digits.substr(kept).find_first_not_of('0') != std::string_view::npos;
  exponent += static_cast<std::int64_t>(digits.size() - kept) - (dropped ? 1 : 0);
  // The digits (below 10^801, 2661 bits) over ten to the power of at most
  // 801 + 324 (3738 bits), shifted by 55 bits: 3793 bits.
  using Long = BigNumber<120>;
  Long num(0);
  for (std::size_t at = 0; at < kept; at += 9) {
    const std::size_t count = std::min<std::size_t>(9, kept - at);
    std::uint32_t chunk = 0;
    for (std::size_t i = at; i < at + count; ++i) {
      chunk = chunk * 10 + static_cast<std::uint32_t>(digits[i] - '0');
    }
    num.multiplyByPowerOfTen(static_cast<int>(count));
    num.add(chunk);
  }
  if (dropped) {
    num.multiplyBy(10);
    num.add(1);
  }
  return nearestScaled(num, exponent);
}

SevenDigits sevenDigits(std::uint32_t significand, int exponent) {
  // The value lies in [2^(bits - 1), 2^bits).
  const int bits = 32 - std::countl_zero(significand) + exponent;
  CutDigits cut = bits >= 1 && bits <= 23 ? fixedPointDigits(significand, exponent)
                                          : exactDigits(significand, exponent, bits);
  if (cut.halfOrMore) ++cut.digits;  // a half goes away from zero
  if (cut.digits == kEightDigits) {
    cut.digits /= 10;
    ++cut.power;
  }
  return {cut.digits, cut.power};
}

}  // namespace ditdahs
