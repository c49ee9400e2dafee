#include "support/binary.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ditdahs::testing {

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ditdahs-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void ScratchFolder::write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string ScratchFolder::read(const std::string& name) const { return readFile(path_ / name); }

std::vector<std::string> ScratchFolder::names() const { return namesIn(path_); }

std::vector<std::string> ScratchFolder::namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string programOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const std::string candidate = folder + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

namespace {

// chdir(2) to a folder of any depth: one name at a time where the whole path
// is too long for the system.
bool changeFolder(const std::filesystem::path& folder) {
  if (::chdir(folder.c_str()) == 0) return true;
  if (errno != ENAMETOOLONG) return false;
  for (const auto& name : folder) {
    if (::chdir(name.c_str()) != 0) return false;
  }
  return true;
}

}  // namespace

BinaryRun runBinary(const std::filesystem::path& folder, const BinaryOptions& options) {
  const ScratchFolder outputFolder;
  // Another user reaches the program where everyone may.
  const ScratchFolder programFolder;
  std::string program = options.program;
  if (options.user && options.changedRoot.empty()) {
    ::chmod(programFolder.path().c_str(), 0755);
    const auto copy = programFolder / std::filesystem::path(program).filename().string();
    std::filesystem::copy_file(program, copy);
    ::chmod(copy.c_str(), 0755);
    program = copy.string();
  }
  const std::string outputPath =
      options.outputPath.empty() ? (outputFolder / "stdout").string() : options.outputPath;
  const std::string errorPath = (outputFolder / "stderr").string();
  std::vector<std::string> argv = options.wrapper;
  argv.push_back(program);
  argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  std::vector<std::string> environment = options.environment;
  std::vector<char*> env;
  for (auto& e : environment) env.push_back(e.data());
  env.push_back(nullptr);

  int pipeEnds[2] = {-1, -1};
  if (options.outputToClosedPipe) {
    if (::pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
    ::close(pipeEnds[0]);  // nobody will ever read
  }
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::setsid();  // no controlling terminal, so nothing clears a screen
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out =
        options.outputToClosedPipe
            ? pipeEnds[1]
            : ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    const int err = ::open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(options.errorsToOutput ? out : err, 2) < 0) {
      ::_exit(126);
    }
    if (options.closeStandardDescriptors) {
      ::close(0);
      ::close(1);
      ::close(2);
    }
    for (const int fd : options.closedDescriptors) ::close(fd);
    if (!options.changedRoot.empty() && ::chroot(options.changedRoot.c_str()) != 0) ::_exit(126);
    if (!changeFolder(folder)) ::_exit(126);
    if (options.fileSizeLimit) {
      const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    if (options.umask) ::umask(*options.umask);
    for (const auto& [resource, value] : options.limits) {
      const rlimit limit{value, value};
      if (::setrlimit(resource, &limit) != 0) ::_exit(126);
    }
    if (options.user) {
      if (::setgroups(options.user->groups.size(), options.user->groups.data()) != 0 ||
          ::setgid(options.user->gid) != 0 || ::setuid(options.user->uid) != 0) {
        ::_exit(126);
      }
    }
    ::execve(args[0], args.data(), env.data());
    ::_exit(127);
  }
  if (options.outputToClosedPipe) ::close(pipeEnds[1]);
  if (options.signalAfterMilliseconds) {
    ::usleep(static_cast<useconds_t>(options.signalAfterMilliseconds->second) * 1000);
    ::kill(child, options.signalAfterMilliseconds->first);
  }
  int status = 0;
  rusage usage{};
  bool ended = false;
  if (options.signalWhen) {
    while (!ended) {
      if (options.signalWhen->second()) {
        ::kill(child, options.signalWhen->first);
        break;
      }
      ended = ::wait4(child, &status, WNOHANG, &usage) == child;
      if (!ended) ::usleep(1000);
    }
  }
  if (!ended) ::wait4(child, &status, 0, &usage);
  BinaryRun run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  run.peakMemoryKiB = usage.ru_maxrss;
  if (options.outputPath.empty() && !options.outputToClosedPipe) run.output = readFile(outputPath);
  run.errors = readFile(errorPath);
  return run;
}

}  // namespace ditdahs::testing
