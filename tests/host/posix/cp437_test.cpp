// The glyph table against glibc's own IBM437 conversion, an independent
// reading of code page 437.
#include "host/posix/cp437.h"

#include <iconv.h>

#include <gtest/gtest.h>

#include <string>

#include "support/binary.h"

namespace ditdahs {
namespace {

// byte as iconv's IBM437 has it in UTF-8; empty when it has none.
std::string iconvGlyph(iconv_t converter, unsigned char byte) {
  char in[1] = {static_cast<char>(byte)};
  char out[8] = {};
  char* from = in;
  char* to = out;
  std::size_t inLeft = 1;
  std::size_t outLeft = sizeof out;
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  if (iconv(converter, &from, &inLeft, &to, &outLeft) == static_cast<std::size_t>(-1)) return {};
  return std::string(out, sizeof out - outLeft);
}

TEST(Cp437, PrintableBytesAreIconvsGlyphs) {
  const iconv_t converter = iconv_open("UTF-8", "IBM437");
  if (converter == reinterpret_cast<iconv_t>(-1)) DITDAHS_LACKING("iconv without IBM437");
  // The printable bytes: iconv takes 00h to 1Fh and 7Fh for control bytes,
  // which a DOS screen draws as glyphs of their own, and the two agree on
  // every other byte, 0FFh's no-break space too.
  for (unsigned byte = 0x20; byte <= 0xFF; ++byte) {
    if (byte == 0x7F) continue;
    const auto at = static_cast<unsigned char>(byte);
    EXPECT_EQ(std::string(cp437Glyph(at)), iconvGlyph(converter, at)) << std::hex << byte;
  }
  iconv_close(converter);
}

}  // namespace
}  // namespace ditdahs
