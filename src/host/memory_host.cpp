#include "host/memory_host.h"

#include <algorithm>

#include "host/dos_path.h"
#include "settings/text.h"

namespace ditdahs {
namespace {

std::vector<std::string> componentsOf(std::string_view path) {
  return parseDosPath(path, "/").components;
}

class MemoryInputFile : public InputFile {
 public:
  MemoryInputFile(MemoryHost& host, std::string bytes) : host_(host), bytes_(std::move(bytes)) {}

  std::size_t read(char* buffer, std::size_t size) override {
    host_.perform(FileOperation::read);
    const std::size_t count = std::min({size, host_.readChunk, bytes_.size() - position_});
    std::copy_n(bytes_.data() + position_, count, buffer);
    position_ += count;
    return count;
  }

  void close() override { host_.perform(FileOperation::closeInput); }

 private:
  MemoryHost& host_;
  std::string bytes_;
  std::size_t position_ = 0;
};

class MemoryOutputFile : public OutputFile {
 public:
  MemoryOutputFile(MemoryHost& host, std::string path) : host_(host), path_(std::move(path)) {}

  void reserve(std::size_t) override { host_.perform(FileOperation::reserve); }

  void write(std::string_view bytes) override {
    host_.perform(FileOperation::write);
    host_.files[path_].bytes += bytes;
  }

  void close() override { host_.perform(FileOperation::closeOutput); }

 private:
  MemoryHost& host_;
  std::string path_;
};

}  // namespace

void MemoryHost::failOn(FileOperation operation, int occurrence) {
  faults_[operation].push_back(occurrence);
}

void MemoryHost::perform(FileOperation operation) {
  operations.push_back(operation);
  const int count = ++counts_[operation];
  const auto& due = faults_[operation];
  if (std::find(due.begin(), due.end(), count) != due.end()) {
    throw RunFailure("Injected fault");
  }
}

ClockReading MemoryHost::readClock() {
  if (++clockReads_ == clockFailsAt) throw RunFailure("Cannot read the clock");
  const ClockReading reading = clockReadings.at(clockIndex_);
  if (clockIndex_ + 1 < clockReadings.size()) ++clockIndex_;
  return reading;
}

std::optional<std::string> MemoryHost::environment(std::string_view name) {
  const auto found = variables.find(name);
  if (found == variables.end()) return std::nullopt;
  return found->second;
}

bool MemoryHost::exists(std::string_view path) const {
  if (path == "/" || files.contains(path)) return true;
  const std::string prefix = std::string(path) + "/";
  const auto next = files.lower_bound(prefix);
  return next != files.end() && next->first.starts_with(prefix);
}

std::string MemoryHost::resolve(std::string_view dosPath) {
  DosPath path = parseDosPath(dosPath, workingDirectory);
  for (std::size_t i = 0; i < path.components.size(); ++i) {
    if (exists(joinPath(path.components, i + 1))) continue;
    std::optional<std::string> best;
    for (const auto& [name, file] : files) {
      const auto parts = componentsOf(name);
      if (parts.size() <= i || !std::equal(parts.begin(), parts.begin() + static_cast<long>(i),
                                           path.components.begin())) {
        continue;
      }
      if (sameIgnoringAsciiCase(parts[i], path.components[i]) && (!best || parts[i] < *best)) {
        best = parts[i];
      }
    }
    if (!best) break;
    path.components[i] = *best;
  }
  return joinPath(path.components, path.components.size());
}

SearchResult MemoryHost::findOrdinaryFile(std::string_view dosPath, std::string& hostPath) {
  hostPath = resolve(dosPath);
  try {
    perform(FileOperation::search);
  } catch (const RunFailure&) {
    return SearchResult::notFound;  // a refused search finds nothing
  }
  const auto found = files.find(hostPath);
  const bool ordinary = found != files.end() && !found->second.directory && !found->second.hidden;
  return ordinary ? SearchResult::found : SearchResult::notFound;
}

std::unique_ptr<InputFile> MemoryHost::openForReading(std::string_view hostPath) {
  perform(FileOperation::openForReading);
  const std::string path = hostPath.starts_with('/')
                               ? std::string(hostPath)
                               : workingDirectory + "/" + std::string(hostPath);
  const auto found = files.find(path);
  if (found == files.end() || found->second.directory || !found->second.userMayRead) {
    throw RunFailure("Cannot open " + std::string(hostPath));
  }
  return std::make_unique<MemoryInputFile>(*this, found->second.bytes);
}

std::string MemoryHost::prepareReplacement(std::string_view dosPath) {
  std::string path = resolve(dosPath);
  perform(FileOperation::prepareReplacement);
  if (!files.contains(path)) {
    if (exists(path)) throw RunFailure("Is a directory: " + path);
    return path;
  }
  const MemoryFile& file = files.at(path);
  if (file.directory || file.readOnly || !file.userMayWrite) {
    throw RunFailure("Cannot replace " + path);
  }
  return path;
}

std::unique_ptr<OutputFile> MemoryHost::createTemporary(std::string_view targetPath,
                                                        std::string& temporaryPath) {
  perform(FileOperation::createTemporary);
  const auto slash = targetPath.rfind('/');
  temporaryPath = std::string(targetPath.substr(0, slash + 1)) + "." +
                  std::string(targetPath.substr(slash + 1)) + ".TMP" +
                  std::to_string(++temporaries_);
  MemoryFile file;
  if (const auto target = files.find(targetPath); target != files.end()) {
    file.mode = target->second.mode;
  }
  files[temporaryPath] = file;
  return std::make_unique<MemoryOutputFile>(*this, temporaryPath);
}

void MemoryHost::renameFile(std::string_view from, std::string_view to) {
  perform(FileOperation::rename);
  const auto found = files.find(from);
  if (found == files.end()) throw RunFailure("Cannot rename " + std::string(from));
  MemoryFile file = found->second;
  files.erase(found);
  files[std::string(to)] = file;
}

void MemoryHost::removeFile(std::string_view path) {
  perform(FileOperation::remove);
  const auto found = files.find(path);
  if (found == files.end()) throw RunFailure("Cannot remove " + std::string(path));
  files.erase(found);
}

}  // namespace ditdahs
