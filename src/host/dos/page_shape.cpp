#include "host/dos/page_shape.h"

#include <cstring>

#include "common/page_mark.h"

namespace ditdahs::dos {

void PageShape::feed(std::string_view bytes) {
  for (const char c : bytes) take(c);
}

// Each byte against what the page allows where it stands: the mark, the
// rest of a comment line, the LF after a CR, and a command line.
void PageShape::take(char c) {
  switch (state_) {
    case State::mark:
      if (c != kPageMark[at_]) {
        state_ = State::other;
      } else if (++at_ == kPageMark.size()) {
        state_ = State::comment;
      }
      return;
    case State::comment:
      if (c == '\r') state_ = State::lineEnd;
      if (c == '\n') state_ = State::other;
      return;
    case State::lineEnd:
      state_ = c == '\n' ? State::lineStart : State::other;
      ++lines_;
      return;
    case State::other:
      return;
    default:
      takeCommand(c);
      return;
  }
}

// The first byte of a line (a comment's while the header lasts, a command
// word's after it), the rest of the command's word, and its numbers.
void PageShape::takeCommand(char c) {
  if (state_ == State::lineStart) {
    word_ = c == 'T' ? "TONE " : "WAIT ";
    at_ = 0;
    state_ = lines_ >= kCommentLines ? State::word : c == ';' ? State::comment : State::other;
  }
  if (state_ == State::word) {
    if (c != word_[at_]) {
      state_ = State::other;
    } else if (word_[++at_] == '\0') {
      state_ = State::numbers;
    }
    return;
  }
  if (state_ != State::numbers) return;
  if (c == '\r') {
    state_ = State::lineEnd;
  } else if ((c < '0' || c > '9') && c != '.' && c != ' ') {
    state_ = State::other;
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
