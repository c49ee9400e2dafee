#include "preview/page_script.h"

#include <algorithm>
#include <bit>

#include "common/exact_decimal.h"
#include "common/failure.h"
#include "common/text.h"

namespace ditdahs {
namespace {

constexpr std::size_t kShown = 32;  // bytes of a field that a message quotes
// More significant digits than any decimal number needs to be rounded to the
// nearest double (767 at most), once the rest are known to be zeros or not.
constexpr std::size_t kSignificantDigits = 800;

std::string shownField(const std::string& head, std::uint64_t length) {
  return length > head.size() ? head + "..." : head;
}

}  // namespace

void NumberField::clear() {
  length_ = 0;
  digits_ = point_ = broken_ = negative_ = dropped_ = false;
  significant_.clear();
  exponent_ = 0;
  head_.clear();
}

void NumberField::add(std::string_view piece) {
  head_.append(piece.substr(0, kShown - head_.size()));
  std::size_t at = 0;
  if (length_ == 0 && !piece.empty() && (piece[0] == '-' || piece[0] == '+')) {
    negative_ = piece[0] == '-';
    at = 1;
  }
  length_ += piece.size();
  for (; at < piece.size() && !broken_; ++at) {
    const char c = piece[at];
    if (c == '.' && !point_) {
      point_ = true;
    } else if (!isDigit(c)) {
      broken_ = true;
    } else {
      addDigit(c);
    }
  }
}

void NumberField::addDigit(char c) {
  digits_ = true;
  if (significant_.empty() && c == '0') {
    if (point_) --exponent_;  // a zero after the point and before any other digit
    return;
  }
  if (significant_.size() < kSignificantDigits) {
    significant_ += c;
  } else if (c != '0') {
    dropped_ = true;
  }
  if (!point_) ++exponent_;
}

double NumberField::value() {
  if (significant_.empty()) return negative_ ? -0.0 : 0.0;
  // Digits that a double holds exactly, scaled by a power of ten that it holds
  // exactly too: one rounding, so the nearest double, as the library's own.
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const auto digits = static_cast<std::int64_t>(significant_.size());
  const std::int64_t scale = exponent_ - digits;  // the value is digits × 10^scale
  if (digits <= 15 && !dropped_ && scale >= -22 && scale <= 22) {
    double whole = 0;
    for (const char c : significant_) whole = whole * 10 + (c - '0');
    const double magnitude = scale >= 0 ? whole * kPowers[scale] : whole / kPowers[-scale];
    return negative_ ? -magnitude : magnitude;
  }
  // Any other: exactly, from all the digits kept; a 1 after them stands for
  // the digits dropped, which lie between them and the next step up.
  text_ = significant_;
  if (dropped_) text_ += '1';
  const Double exact = decimalToDouble(text_, exponent_ - static_cast<std::int64_t>(text_.size()));
  return std::bit_cast<double>(negative_ ? exact.negated().bits() : exact.bits());
}

std::string NumberField::shown() const { return shownField(head_, length_); }

void PageReader::fail(const std::string& what) const {
  failRun(file_ + ":" + std::to_string(line_) + ": " + what);
}

double PageReader::numberIn(NumberField& field, std::string_view what) const {
  if (!field.isNumber()) fail(std::string(what) + " \"" + field.shown() + "\" is not a number");
  return field.value();
}

double PageReader::durationIn(NumberField& field) const {
  const double duration = numberIn(field, "the duration");
  if (duration < 0) fail("a negative duration: " + field.shown());
  if (duration > kLongestDuration) fail("a duration of over ten minutes: " + field.shown());
  return duration;
}

void PageReader::read(std::string_view bytes) {
  const auto inField = [](char c) {
    return c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\0';
  };
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (comment_) {
      // A comment is passed over to its line end at once.
      const std::size_t end = std::min(bytes.find('\n', at), bytes.size());
      if (bytes.substr(at, end - at).find('\0') != std::string_view::npos) {
        fail("not a text file (a NUL byte)");
      }
      at = end;
      if (at < bytes.size()) {
        endLine();
        ++at;
      }
    } else if (!carriageReturn_ && inField(bytes[at]) && (lineStarted_ || bytes[at] != ';')) {
      // So is a field's run of bytes.
      std::size_t end = at + 1;
      while (end < bytes.size() && inField(bytes[end])) ++end;
      addToField(bytes.substr(at, end - at));
      at = end;
    } else {
      addByte(bytes[at++]);
    }
  }
}

void PageReader::end() {
  carriageReturn_ = false;  // a last line may end in CR alone
  if (!comment_ && fields_ > 0) endLine();
}

void PageReader::addByte(char c) {
  if (c == '\0') fail("not a text file (a NUL byte)");
  if (carriageReturn_) {
    carriageReturn_ = false;
    if (c == '\n') {
      endLine();
      return;
    }
    addToLine('\r');  // not a line end: a byte of the line
  }
  if (c == '\n') {
    endLine();
  } else if (c == '\r') {
    carriageReturn_ = true;
  } else {
    addToLine(c);
  }
}

void PageReader::addToLine(char c) {
  if (!lineStarted_ && c == ';') {
    lineStarted_ = comment_ = true;
    return;
  }
  lineStarted_ = true;
  if (c == ' ' || c == '\t') {
    inField_ = false;
    return;
  }
  addToField(std::string_view(&c, 1));
}

void PageReader::addToField(std::string_view piece) {
  lineStarted_ = true;
  if (!inField_) {
    inField_ = true;
    ++fields_;
  }
  if (fields_ == 1) {
    command_.append(piece.substr(0, kShown - command_.size()));
    commandLength_ += piece.size();
  } else if (fields_ <= 3) {
    numbers_[fields_ - 2].add(piece);
  }
}

void PageReader::endLine() {
  if (!comment_ && fields_ > 0) {
    PageCommand command;
    const auto others = [this] { return std::to_string(fields_ - 1); };
    if (commandLength_ == 4 && sameIgnoringAsciiCase(command_, "TONE")) {
      if (fields_ != 3) {
        fail("TONE takes a frequency and a duration, not " + others() + " fields");
      }
      command.kind = PageCommand::Kind::tone;
      command.hertz = numberIn(numbers_[0], "the frequency");
      if (command.hertz < kLowestTone || command.hertz > kHighestTone) {
        fail("a frequency outside 45 to 4050 Hz: " + numbers_[0].shown());
      }
      command.duration = durationIn(numbers_[1]);
    } else if (commandLength_ == 4 && sameIgnoringAsciiCase(command_, "WAIT")) {
      if (fields_ != 2) fail("WAIT takes a duration, not " + others() + " fields");
      command.duration = durationIn(numbers_[0]);
    } else {
      fail("not a comment, TONE or WAIT: \"" + shownField(command_, commandLength_) + "\"");
    }
    take_(command);
  }
  ++line_;
  lineStarted_ = comment_ = carriageReturn_ = inField_ = false;
  fields_ = 0;
  command_.clear();
  commandLength_ = 0;
  numbers_[0].clear();
  numbers_[1].clear();
}

}  // namespace ditdahs
