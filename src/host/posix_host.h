// The real host: a POSIX process with its terminal, clock and file system.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <array>
#include <string>
#include <vector>

#include "host/host.h"

namespace ditdahs {

class PosixHost : public Host {
 public:
  PosixHost(int argc, char** argv);
  ~PosixHost() override;
  PosixHost(const PosixHost&) = delete;
  PosixHost& operator=(const PosixHost&) = delete;

  bool outputIsTerminal() override;
  bool inputIsTerminal() override;
  void clearScreen() override;
  void writeOutput(std::string_view bytes) override;
  void writeError(std::string_view bytes) override;
  void waitForKey() override;
  void setBreakChecking(bool on) override;

  ClockReading readClock() override;

  std::vector<std::string> arguments() override;
  std::optional<std::string> environment(std::string_view name) override;
  std::string currentDirectory() override;

  SearchResult findOrdinaryFile(std::string_view dosPath, std::string& hostPath) override;
  std::unique_ptr<InputFile> openForReading(std::string_view hostPath) override;
  std::string prepareReplacement(std::string_view dosPath) override;
  std::unique_ptr<OutputFile> createTemporary(std::string_view targetPath,
                                              std::string& temporaryPath) override;
  void renameFile(std::string_view from, std::string_view to) override;
  void removeFile(std::string_view path) override;

 private:
  std::string resolve(std::string_view dosPath);

  std::vector<std::string> arguments_;
  mode_t umask_;
  bool breakOff_ = false;
  std::array<struct sigaction, 4> savedActions_{};
};

}  // namespace ditdahs
