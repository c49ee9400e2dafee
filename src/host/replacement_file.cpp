#include "host/replacement_file.h"

namespace ditdahs {

ReplacementFile::ReplacementFile(Host& host, std::string_view dosPath)
    : host_(host), target_(host.prepareReplacement(dosPath)) {
  file_ = host_.createTemporary(target_, temporary_);
}

ReplacementFile::~ReplacementFile() {
  if (committed_) return;
  try {
    if (open_) file_->close();
  } catch (const RunFailure&) {
    // Its contents are thrown away below.
  }
  try {
    host_.removeFile(temporary_);
  } catch (const RunFailure&) {
    // Nothing more can be done; the old file is untouched either way.
  }
}

void ReplacementFile::commit() {
  open_ = false;
  file_->close();
  host_.renameFile(temporary_, target_);
  committed_ = true;
}

}  // namespace ditdahs
