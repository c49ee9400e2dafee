#include "host/dos/page_shape.h"

#include <cstring>

#include "common/page_mark.h"

namespace ditdahs::dos {

void PageShape::feed(std::string_view bytes) {
  for (const char c : bytes) take(c);
}

// Each byte against what the page allows where it stands: the mark, the
// rest of a comment line, the LF after a CR, the first byte of a line, the
// rest of a command's word, and its numbers.
void PageShape::take(char c) {
  switch (state_) {
    case State::mark:
      state_ = c != kPageMark[at_]         ? State::other
               : ++at_ == kPageMark.size() ? State::comment
                                           : State::mark;
      return;
    case State::comment:
      state_ = c == '\r' ? State::lineEnd : c == '\n' ? State::other : State::comment;
      return;
    case State::lineEnd:
      state_ = c == '\n' ? State::lineStart : State::other;
      ++lines_;
      return;
    case State::lineStart:
      // A comment's while the header lasts, a command word's after it.
      state_ = lines_ < kCommentLines ? (c == ';' ? State::comment : State::other) : State::word;
      word_ = c == 'T' ? "TONE " : "WAIT ";
      at_ = 0;
      if (state_ == State::word) take(c);
      return;
    case State::word:
      state_ = c != word_[at_] ? State::other : word_[++at_] == '\0' ? State::numbers : State::word;
      return;
    case State::numbers:
      state_ = c == '\r'                                        ? State::lineEnd
               : (c >= '0' && c <= '9') || c == '.' || c == ' ' ? State::numbers
                                                                : State::other;
      return;
    case State::other:
      return;
  }
}

// Four bytes at a time, each read's last few one at a time: a slow machine
// reads a page back in well under a millisecond of it.
void ByteTally::add(std::string_view bytes) {
  size_ += static_cast<std::uint32_t>(bytes.size());
  std::size_t i = 0;
  for (; i + 4 <= bytes.size(); i += 4) {
    std::uint32_t word = 0;
    std::memcpy(&word, bytes.data() + i, 4);
    sum_ += word;
    sumOfSums_ += sum_;
  }
  for (; i < bytes.size(); ++i) {
    sum_ += static_cast<unsigned char>(bytes[i]);
    sumOfSums_ += sum_;
  }
}

}  // namespace ditdahs::dos
