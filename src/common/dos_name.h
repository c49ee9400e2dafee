// Names of files and folders as the program handles them: DOS names, kept as
// they were written or as the host gave them from the moment they enter.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ditdahs {

// A file or folder name as DOS programs write it: maybe a drive letter and a
// colon, then names separated by "\" or "/", any letter case. Each name is
// kept exactly as it was written, or as the host gave it; a host decides how
// letter case is matched when it looks the name up.
class DosName {
 public:
  // No name: the current folder of the current drive.
  DosName() = default;

  // From text as a DOS program writes it: "C:\RA", "RA\", "/srv/ra", "PAGE.RA".
  // Either separator divides names; doubled separators are one, but for two
  // in front, which begin a network name (\\SERVER\SHARE).
  static DosName written(std::string_view text);

  // A folder written so: as written, a separator added at its end unless it
  // has one, so that a drive alone ("C:") is that drive's root.
  static DosName writtenFolder(std::string_view text);

  // A folder as the host knows it: its drive ('\0' for none) and its path
  // from the root, whose names stand between the host's separator and are
  // taken exactly as they are (a POSIX name may hold a backslash).
  static DosName hostFolder(char drive, std::string_view path, char separator);

  // The file or folder called name (a single name, no separator in it)
  // inside this folder.
  DosName operator/(std::string_view name) const;

  // This name from the root: as it is when it is rooted, else inside
  // current, the current folder of its drive.
  DosName from(const DosName& current) const;

  char drive() const { return drive_; }      // the letter as written, or '\0'
  bool rooted() const { return rooted_; }    // from the root, not the current folder
  bool network() const { return network_; }  // written with two separators in front
  // The names, outermost first.
  std::vector<std::string> names() const;
  // The names with separator between them (no name holds a "/").
  std::string namesJoinedBy(char separator) const;

  // How a message shows it: as it was written, or a host's folder with the
  // host's separator.
  std::string shown() const;

  // How the report shows it as a folder: shown, in upper case (a to z only),
  // ending in a separator.
  std::string shownAsFolder() const;

 private:
  // Adds names, one or several joined by "/", after those there are.
  void addNames(std::string_view names);
  // The one place where names are joined: names inside this name, and
  // written after its written text with a separator between (a host's
  // name is shown from its names alone).
  void append(std::string_view names, std::string_view written);

  char drive_ = '\0';
  bool rooted_ = false;
  bool network_ = false;
  std::string names_;  // joined by "/", which no name on any host holds
  bool fromHost_ = false;
  std::string written_;  // the text it was written as, for a written one
  char separator_ = '\\';
};

}  // namespace ditdahs
