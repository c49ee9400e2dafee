// Replacing a file whole or not at all: the new contents go to a temporary
// file beside it, which takes the old one's place only once it is complete.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "host/host.h"

namespace ditdahs {

class ReplacementFile {
 public:
  // Fails (RunFailure) before anything is written when the file may not be
  // replaced: a directory, a read-only file, one this user may not write.
  ReplacementFile(Host& host, std::string_view dosPath);
  // Unless committed: the temporary file is closed and removed, and the old
  // file keeps its contents.
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  void reserve(std::size_t bytes) { file_->reserve(bytes); }
  void write(std::string_view bytes) { file_->write(bytes); }
  // Closes the new contents and puts them in the old file's place.
  void commit();

 private:
  Host& host_;
  std::string target_;
  std::string temporary_;
  std::unique_ptr<OutputFile> file_;
  bool open_ = true;
  bool committed_ = false;
};

}  // namespace ditdahs
