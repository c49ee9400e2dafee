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

// The bits of the positive floats from low to high, both included, or of
// part shard (from 0) of shards: ascending bits are ascending positive floats.
struct FloatBits {
  std::uint32_t from;
  std::uint32_t to;  // just after the last
};

inline FloatBits floatsFrom(float low, float high, int shard = 0, int shards = 1) {
  const std::uint32_t first = std::bit_cast<std::uint32_t>(low);
  const std::uint32_t count = std::bit_cast<std::uint32_t>(high) - first + 1;
  const auto part = static_cast<std::uint32_t>(shard);
  const std::uint32_t from = first + count / static_cast<std::uint32_t>(shards) * part;
  return {from,
          shard + 1 == shards ? first + count : from + count / static_cast<std::uint32_t>(shards)};
}

}  // namespace ditdahs::testing
