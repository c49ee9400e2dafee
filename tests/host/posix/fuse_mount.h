// A FUSE file system mounted for one test, so that it comes down when the
// test ends however it ends: in a mount namespace of the test process's own,
// by its program run in the foreground as a child that the system kills
// when the test process dies. An assertion or an exception that ends the
// test unmounts it (lazily: whatever still has a file open there cannot hold
// the unmount up) and ends the program; a test process that is killed takes
// the program with it, and with them the namespace, where alone the mount
// was ever seen.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/binary.h"

namespace ditdahs::testing {

class FuseMount {
 public:
  // Mounts at mountPoint (a folder) with program, run in the foreground
  // with arguments, which name the mount point themselves.
  FuseMount(const std::string& program, std::vector<std::string> arguments,
            std::filesystem::path mountPoint)
      : mountPoint_(std::move(mountPoint)) {
    const std::string path = programOnPath(program);
    if (path.empty()) {
      missing_ = "needs " + program;
      return;
    }
    if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0) {
      missing_ = "needs root and /dev/fuse for " + program;
      return;
    }
    if (!inOwnMountNamespace()) {
      missing_ = "cannot make a mount namespace for " + program;
      return;
    }
    arguments.insert(arguments.begin(), path);
    daemon_ = start(arguments);
    // Mounted once the mount point is on another device than its folder.
    for (int wait = 0; wait < 5000 && daemon_ > 0 && !mounted(); ++wait) {
      if (::waitpid(daemon_, nullptr, WNOHANG) == daemon_) daemon_ = -1;
      ::usleep(1000);
    }
    if (daemon_ <= 0 || !mounted()) missing_ = program + " cannot mount here";
  }

  ~FuseMount() {
    ::umount2(mountPoint_.c_str(), MNT_DETACH);
    if (daemon_ <= 0) return;
    ::kill(daemon_, SIGTERM);
    for (int wait = 0; wait < 2000; ++wait) {
      if (::waitpid(daemon_, nullptr, WNOHANG) == daemon_) return;
      ::usleep(1000);
    }
    ::kill(daemon_, SIGKILL);
    ::waitpid(daemon_, nullptr, 0);
  }

  FuseMount(const FuseMount&) = delete;
  FuseMount& operator=(const FuseMount&) = delete;

  // Why nothing is mounted; empty when it is.
  const std::string& missing() const { return missing_; }
  const std::filesystem::path& path() const { return mountPoint_; }

 private:
  // Whether this process is in a mount namespace that its parent is not in:
  // made here, every mount in it private, the first time it is asked.
  static bool inOwnMountNamespace() {
    struct stat own {};
    struct stat parents {};
    const std::string parent = "/proc/" + std::to_string(::getppid()) + "/ns/mnt";
    if (::stat("/proc/self/ns/mnt", &own) == 0 && ::stat(parent.c_str(), &parents) == 0 &&
        own.st_ino != parents.st_ino) {
      return true;
    }
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  }

  // The program, its output dropped, killed when this process ends.
  static pid_t start(std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child != 0) return child;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(126);
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }

  bool mounted() const {
    struct stat inside {};
    struct stat outside {};
    return ::stat(mountPoint_.c_str(), &inside) == 0 &&
           ::stat(mountPoint_.parent_path().c_str(), &outside) == 0 &&
           inside.st_dev != outside.st_dev;
  }

  std::filesystem::path mountPoint_;
  std::string missing_;
  pid_t daemon_ = -1;
};

}  // namespace ditdahs::testing
