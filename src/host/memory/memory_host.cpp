#include "host/memory/memory_host.h"

#include <algorithm>
#include <new>
#include <utility>

#include "common/arguments.h"
#include "common/failure.h"
#include "common/name_ranking.h"
#include "common/text.h"

namespace ditdahs {
namespace {

// "/" followed by the first count names joined with "/".
std::string joinPath(const std::vector<std::string>& names, std::size_t count) {
  if (count == 0) return "/";
  std::string path;
  for (std::size_t i = 0; i < count; ++i) path += "/" + names[i];
  return path;
}

// A place of this host: the absolute path a lookup came to.
class MemoryPlace : public Place {
 public:
  explicit MemoryPlace(std::string path) : path_(std::move(path)) {}
  const std::string& shown() const override { return path_; }

 private:
  std::string path_;
};

// Every place this host is given is one of its own.
const std::string& pathOf(const Place& place) { return place.shown(); }

bool due(const std::map<FileOperation, std::vector<int>>& faults, FileOperation operation,
         int count) {
  const auto found = faults.find(operation);
  return found != faults.end() &&
         std::find(found->second.begin(), found->second.end(), count) != found->second.end();
}

class MemoryInputFile : public InputFile {
 public:
  MemoryInputFile(MemoryHost& host, std::string path, std::string bytes)
      : host_(host), path_(std::move(path)), bytes_(std::move(bytes)) {}

  std::string_view read() override {
    host_.perform(FileOperation::read);
    const std::size_t count = std::min(host_.readChunk, bytes_.size() - position_);
    const std::string_view bytes = std::string_view(bytes_).substr(position_, count);
    position_ += count;
    return bytes;
  }

  void close() override { host_.perform(FileOperation::closeInput); }

  bool sameFileAs(const Place& place) override { return host_.names(place, path_); }

 private:
  MemoryHost& host_;
  std::string path_;
  std::string bytes_;
  std::size_t position_ = 0;
};

// The new contents sit in the folder under a temporary name, as on every real
// host, until the commit gives them the old file's name; destroyed
// uncommitted, the temporary file goes.
class MemoryReplacementFile : public ReplacementFile {
 public:
  MemoryReplacementFile(MemoryHost& host, std::string path, std::string temporary)
      : host_(host), path_(std::move(path)), temporary_(std::move(temporary)) {
    host_.files[temporary_];
  }
  ~MemoryReplacementFile() override {
    if (!committed_) host_.files.erase(temporary_);
  }

  void reserve(std::size_t) override { host_.perform(FileOperation::reserve); }

  void write(std::string_view bytes) override {
    host_.perform(FileOperation::write);
    host_.files.at(temporary_).bytes += bytes;
  }

  Committed commit() override {
    host_.perform(FileOperation::commit);
    auto contents = host_.files.extract(temporary_);
    committed_ = true;
    // An old file keeps its attributes; a new one gets ordinary ones.
    host_.files[path_].bytes = std::move(contents.mapped().bytes);
    return std::exchange(host_.afterCommit, {});
  }

 private:
  MemoryHost& host_;
  std::string path_;
  std::string temporary_;
  bool committed_ = false;
};

}  // namespace

void MemoryHost::failOn(FileOperation operation, int occurrence) {
  faults_[operation].push_back(occurrence);
}

void MemoryHost::exhaustMemoryOn(FileOperation operation, int occurrence) {
  memoryFaults_[operation].push_back(occurrence);
}

bool MemoryHost::refuses(FileOperation operation) {
  operations.push_back(operation);
  const int count = ++counts_[operation];
  if (due(memoryFaults_, operation, count)) throw std::bad_alloc();
  return due(faults_, operation, count);
}

void MemoryHost::perform(FileOperation operation) {
  if (refuses(operation)) failRun("Injected fault");
}

ClockReading MemoryHost::readClock() {
  if (++clockReads_ == clockFailsAt) failRun("Cannot read the clock");
  const ClockReading reading = clockReadings.at(clockIndex_);
  if (clockIndex_ + 1 < clockReadings.size()) ++clockIndex_;
  return reading;
}

std::string MemoryHost::commandTail() { return joinedArguments(commandLine); }

std::optional<std::string> MemoryHost::environment(std::string_view name) {
  const auto found = variables.find(name);
  if (found == variables.end()) return std::nullopt;
  return found->second;
}

bool MemoryHost::exists(std::string_view path) const {
  if (path == "/" || files.contains(path)) return true;
  const std::string prefix = std::string(path) + "/";
  if ((workingDirectory + "/").starts_with(prefix)) return true;  // the current folder is there
  const auto next = files.lower_bound(prefix);
  return next != files.end() && next->first.starts_with(prefix);
}

DosName MemoryHost::currentDirectory() { return DosName::hostFolder('\0', workingDirectory, '/'); }

// Names as written where they exist (the last one where it is a file), else
// the entry that matches ignoring case that firstRanked takes; once one is
// missing the rest are taken as they are.
std::string MemoryHost::resolve(const DosName& dosName) {
  if (dosName.drive() != '\0') failRun("No drive letters on this system: " + dosName.shown());
  std::vector<std::string> names =
      dosName.rooted() ? dosName.names() : dosName.from(currentDirectory()).names();
  for (const auto& name : names) {
    if (name.size() > 255) failRun("A name too long for this system in " + dosName.shown());
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    const bool last = i + 1 == names.size();
    const std::string written = joinPath(names, i + 1);
    const auto file = files.find(written);
    const bool writtenIsFile = file != files.end() && !file->second.directory;
    if (exists(written) && (!last || writtenIsFile)) continue;
    // Every entry of the folder that matches, ranked as every host ranks them.
    std::vector<std::string> entries;
    std::vector<bool> ordinary;
    for (const auto& [path, each] : files) {
      const auto parts = splitAt(path, "/");  // its names, from the root
      if (parts.size() <= i ||
          !std::equal(parts.begin(), parts.begin() + static_cast<long>(i), names.begin()) ||
          !sameIgnoringAsciiCase(parts[i], names[i])) {
        continue;
      }
      entries.emplace_back(parts[i]);
      ordinary.push_back(parts.size() == i + 1 && !each.directory);
    }
    if (exists(written)) {
      entries.push_back(names[i]);
      ordinary.push_back(writtenIsFile);
    }
    std::vector<NameCandidate> candidates;
    for (std::size_t at = 0; at < entries.size(); ++at) {
      candidates.push_back(NameCandidate{entries[at], ordinary[at]});
    }
    const auto first = firstRanked(names[i], candidates, last);
    if (!first) break;
    names[i] = entries[*first];
  }
  return joinPath(names, names.size());
}

SearchOutcome MemoryHost::findOrdinaryFile(const DosName& name) {
  SearchOutcome outcome;
  std::string path = resolve(name);
  if (refuses(FileOperation::search)) {
    outcome.problem = "Cannot search for " + path + ": Injected fault";
    return outcome;
  }
  const auto found = files.find(path);
  outcome.found = found != files.end() && !found->second.directory && !found->second.hidden;
  const std::string folder = path.substr(0, std::max<std::size_t>(path.rfind('/'), 1));
  const auto entry = files.find(folder);
  if (!exists(folder)) outcome.problem = "Cannot search for " + path + ": no folder " + folder;
  if (entry != files.end() && !entry->second.directory) {
    outcome.problem = "Cannot search for " + path + ": " + folder + " is not a folder";
  }
  if (outcome.found) outcome.place = std::make_unique<MemoryPlace>(std::move(path));
  return outcome;
}

std::string MemoryHost::absolute(std::string_view path) const {
  return path.starts_with('/') ? std::string(path) : workingDirectory + "/" + std::string(path);
}

bool MemoryHost::names(const Place& place, const std::string& file) {
  perform(FileOperation::identify);
  std::string path = pathOf(place);
  if (const auto other = otherNames.find(path); other != otherNames.end()) path = other->second;
  return path == file && files.contains(path);
}

std::unique_ptr<Place> MemoryHost::placeOf(const DosName& name) {
  return std::make_unique<MemoryPlace>(resolve(name));
}

std::unique_ptr<Place> MemoryHost::placeOfPath(std::string_view path) {
  return std::make_unique<MemoryPlace>(absolute(path));
}

std::unique_ptr<InputFile> MemoryHost::openForReading(const Place& place) {
  perform(FileOperation::openForReading);
  const std::string& path = pathOf(place);
  const auto found = files.find(path);
  if (found == files.end() || found->second.directory || !found->second.userMayRead) {
    failRun("Cannot open " + path);
  }
  return std::make_unique<MemoryInputFile>(*this, path, found->second.bytes);
}

// Nothing is left here for a sweep to take: the mark is not needed.
std::unique_ptr<ReplacementFile> MemoryHost::replaceFile(std::unique_ptr<Place> place,
                                                         std::string_view) {
  perform(FileOperation::replace);
  const std::string path = pathOf(*place);
  if (const auto found = files.find(path); found != files.end()) {
    const MemoryFile& file = found->second;
    if (file.directory || file.readOnly || !file.userMayWrite) {
      failRun("Cannot replace " + path);
    }
  } else if (exists(path)) {
    failRun("Is a directory: " + path);
  }
  const auto slash = path.rfind('/');
  std::string temporary = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".new-";
  temporary += std::to_string(++replacements_);
  return std::make_unique<MemoryReplacementFile>(*this, path, std::move(temporary));
}

}  // namespace ditdahs
