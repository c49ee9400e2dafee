// Whether a file's bytes are a page as this program writes it, fed to it a
// read at a time. It knows nothing of DOS, so that other builds can test it
// against the pages the page stage writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ditdahs::dos {

// A page: three comment lines, the first of them opening with the page
// mark, then lines of "TONE " or "WAIT " and their numbers (digits, points
// and the blanks between them); every line ends in CR LF and nothing
// follows the last.
class PageShape {
 public:
  // The next bytes of the file.
  void feed(std::string_view bytes);
  // Whether all that was fed so far makes a whole page.
  bool whole() const { return state_ == State::lineStart && lines_ >= kCommentLines; }

 private:
  static constexpr std::uint32_t kCommentLines = 3;
  enum class State : std::uint8_t { mark, comment, lineEnd, lineStart, word, numbers, other };

  void take(char c);
  void takeCommand(char c);

  State state_ = State::mark;
  std::uint32_t lines_ = 0;     // the lines ended so far
  const char* word_ = nullptr;  // the command word being read, with its blank
  std::size_t at_ = 0;          // in the mark or the word
};

// The size of a file's bytes and a checksum of them, as they are read: two
// tallies of the same bytes, read in reads of the same sizes, are equal, and
// two of a page and another's almost never are.
class ByteTally {
 public:
  void add(std::string_view bytes);
  std::uint32_t size() const { return size_; }
  bool operator==(const ByteTally&) const = default;

 private:
  std::uint32_t size_ = 0;
  std::uint32_t sum_ = 0;
  std::uint32_t sumOfSums_ = 0;
};

}  // namespace ditdahs::dos
