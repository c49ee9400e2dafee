// The build machine's floating point: the independent reference that the
// program's integer arithmetic is checked against.
#pragma once

#include <bit>
#include <cstdint>

#include "common/binary_number.h"

namespace ditdahs::testing {

inline Double doubleOf(double x) { return Double::fromBits(std::bit_cast<std::uint64_t>(x)); }
inline Single singleOf(float x) { return Single::fromBits(std::bit_cast<std::uint32_t>(x)); }
inline double valueOf(Double x) { return std::bit_cast<double>(x.bits()); }
inline float valueOf(Single x) { return std::bit_cast<float>(x.bits()); }

}  // namespace ditdahs::testing
