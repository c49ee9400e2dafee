// PAGE.RA as RemoteAccess reads it: one command a line, CR LF or LF; ";"
// begins a comment; "TONE hz duration" sounds hz for the duration, "WAIT
// duration" is silence; durations in hundredths of a second.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace ditdahs {

struct PageCommand {
  enum class Kind { tone, wait };
  Kind kind = Kind::wait;
  double hertz = 0;     // tones only
  double duration = 0;  // hundredths of a second
  bool operator==(const PageCommand&) const = default;
};

inline constexpr double kLowestTone = 45;
inline constexpr double kHighestTone = 4050;
inline constexpr double kLongestDuration = 60000;  // ten minutes in one line

// A number field of a command line as its bytes arrive: whether it is a plain
// decimal number (an optional sign, digits, at most one point) and its value,
// exact to the double however many digits it has, in a few hundred bytes.
class NumberField {
 public:
  void clear();
  // The next bytes of the field.
  void add(std::string_view piece);
  bool isNumber() const { return digits_ && !broken_; }
  // The nearest double to the number; only for a number.
  double value();
  // The field as written, its first bytes only when it is long.
  std::string shown() const;

 private:
  void addDigit(char c);

  std::uint64_t length_ = 0;
  bool digits_ = false;
  bool point_ = false;
  bool broken_ = false;
  bool negative_ = false;
  // The value is 0.significant × 10^exponent_; digits past the ones kept
  // only say whether they are all zeros.
  std::string significant_;
  bool dropped_ = false;
  std::int64_t exponent_ = 0;
  std::string head_;  // the first bytes as written
  std::string text_;  // for the conversion
};

// Reads a page piece by piece as its bytes arrive and hands on each command as
// soon as its line ends. What it holds does not grow with the page or with a
// line: comments are passed over as they go by, and of a command line only
// its first three fields are kept, each as a NumberField. Fails through
// failRun for anything RemoteAccess could not play, at the first line that
// has it, with a cause that begins with the file's name and the line's number
// ("PAGE.RA:3: ").
class PageReader {
 public:
  using Take = std::function<void(const PageCommand&)>;

  // file: the page's name, as the causes of its failures give it.
  PageReader(std::string file, Take take) : file_(std::move(file)), take_(std::move(take)) {}
  // The next bytes of the page.
  void read(std::string_view bytes);
  // The end of the page, which may end a last line that has no line end.
  void end();

 private:
  void addByte(char c);
  void addToLine(char c);
  void addToField(std::string_view piece);
  void endLine();
  [[noreturn]] void fail(const std::string& what) const;
  double numberIn(NumberField& field, std::string_view what) const;
  double durationIn(NumberField& field) const;

  std::string file_;
  Take take_;
  std::uint64_t line_ = 1;
  bool lineStarted_ = false;
  bool comment_ = false;
  bool carriageReturn_ = false;  // held until it is seen whether a line feed follows
  bool inField_ = false;
  std::uint64_t fields_ = 0;
  std::string command_;  // its first bytes
  std::uint64_t commandLength_ = 0;
  NumberField numbers_[2];
};

}  // namespace ditdahs
