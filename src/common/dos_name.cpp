#include "common/dos_name.h"

#include "common/text.h"

namespace ditdahs {
namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

void DosName::addNames(std::string_view names) {
  if (names.empty()) return;
  if (!names_.empty()) names_ += '/';
  names_ += names;
}

void DosName::append(std::string_view names, std::string_view written) {
  addNames(names);
  if (!fromHost_) {
    if (!written_.empty() && !isSeparator(written_.back())) written_ += separator_;
    written_ += written;
  }
}

DosName DosName::written(std::string_view text) {
  DosName name;
  name.written_ = std::string(text);
  if (text.size() >= 2 && text[1] == ':' && isLetter(text[0])) {
    name.drive_ = text[0];
    text.remove_prefix(2);
  }
  name.rooted_ = !text.empty() && isSeparator(text.front());
  name.network_ =
      name.drive_ == '\0' && text.size() >= 2 && isSeparator(text[0]) && isSeparator(text[1]);
  for (const std::string_view piece : splitAt(text, "/\\")) name.addNames(piece);
  // A forward slash alone between names (a POSIX path) is shown as written.
  const bool forward =
      text.find('/') != std::string_view::npos && text.find('\\') == std::string_view::npos;
  name.separator_ = forward ? '/' : '\\';
  return name;
}

DosName DosName::writtenFolder(std::string_view text) {
  const DosName folder = written(text);
  if (text.empty() || isSeparator(text.back())) return folder;
  return written(std::string(text) + folder.separator_);
}

DosName DosName::hostFolder(char drive, std::string_view path, char separator) {
  DosName name;
  name.drive_ = drive;
  name.rooted_ = true;
  name.fromHost_ = true;
  name.separator_ = separator;
  for (const std::string_view piece : splitAt(path, std::string_view(&separator, 1))) {
    name.addNames(piece);
  }
  return name;
}

DosName DosName::operator/(std::string_view name) const {
  DosName inside = *this;
  inside.append(name, name);
  return inside;
}

DosName DosName::from(const DosName& current) const {
  if (rooted_) return *this;
  DosName whole = current;
  whole.append(names_, written_);
  return whole;
}

std::vector<std::string> DosName::names() const {
  std::vector<std::string> names;
  for (const std::string_view name : splitAt(names_, "/")) names.emplace_back(name);
  return names;
}

std::string DosName::namesJoinedBy(char separator) const {
  std::string joined = names_;
  for (char& c : joined) {
    if (c == '/') c = separator;
  }
  return joined;
}

std::string DosName::shown() const {
  if (!fromHost_) return written_;
  std::string text;
  if (drive_ != '\0') text = std::string(1, drive_) + ":";
  return text + separator_ + namesJoinedBy(separator_);
}

std::string DosName::shownAsFolder() const {
  std::string text = shown();
  if (text.empty() || !isSeparator(text.back())) text += separator_;
  return upperAscii(text);
}

}  // namespace ditdahs
