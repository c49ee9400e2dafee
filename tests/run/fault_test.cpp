// Every file operation of a run failing in turn.
#include <gtest/gtest.h>

#include <map>

#include "host/memory/memory_host.h"
#include "run/run.h"
#include "support/expected_page.h"

namespace ditdahs {
namespace {

const std::string kOldPage = "the old page\r\n";
const std::string kName(2000, 'H');  // a page of several hundred writes

MemoryHost listedCaller() {
  MemoryHost host;
  host.readChunk = 512;  // a list of several reads
  host.variables["RA"] = "/ra";
  host.commandLine = {"/N=" + kName};
  host.files["/ra/VIP.CTL"].bytes = "MARY SMITH\r\n" + kName + "\r\n";
  host.files["/BBS/PAGE.RA"].bytes = kOldPage;
  return host;
}

const char* nameOf(FileOperation operation) {
  static const std::map<FileOperation, const char*> names = {
      {FileOperation::search, "search"},   {FileOperation::openForReading, "open for reading"},
      {FileOperation::read, "read"},       {FileOperation::closeInput, "close input"},
      {FileOperation::replace, "replace"}, {FileOperation::reserve, "reserve"},
      {FileOperation::write, "write"},     {FileOperation::commit, "commit"},
  };
  return names.at(operation);
}

TEST(Faults, EveryFileOperationOfARunFailingInTurn) {
  // The caller is found on a list of several reads and gets a page of several
  // writes: every kind of file operation a run does, many times over.
  MemoryHost clean = listedCaller();
  ASSERT_EQ(runProgram(clean), kExitSuccess);
  ASSERT_NE(clean.output.find("Found!  Added VIP Morse Code.\r\n"), std::string::npos);
  ASSERT_EQ(clean.files.at("/BBS/PAGE.RA").bytes,
            testing::expectedPage(" VIP " + kName, "500", 10));

  std::map<FileOperation, int> occurrence;
  for (const FileOperation operation : clean.operations) {
    const int nth = ++occurrence[operation];
    SCOPED_TRACE(std::string(nameOf(operation)) + " #" + std::to_string(nth));
    MemoryHost host = listedCaller();
    host.failOn(operation, nth);
    const int status = runProgram(host);
    EXPECT_EQ(host.files.size(), 2u) << "a temporary file was left";
    if (operation == FileOperation::search) {
      // A refused search finds nothing: the caller simply is no VIP.
      EXPECT_EQ(status, kExitSuccess);
      EXPECT_NE(host.output.find("Not found.\r\n"), std::string::npos);
      EXPECT_EQ(host.files.at("/BBS/PAGE.RA").bytes, testing::expectedPage(kName, "500", 10));
      EXPECT_EQ(host.errors, "ditdahs: Cannot search for /ra/VIP.CTL: Injected fault\n");
    } else {
      EXPECT_EQ(status, kExitFailure);
      EXPECT_NE(host.output.find("\a"), std::string::npos);
      EXPECT_NE(host.output.find(" \xFE UNKNOWN ERROR!\r\n \xFE DITDAHS shutting down abnormally"),
                std::string::npos);
      EXPECT_EQ(host.files.at("/BBS/PAGE.RA").bytes, kOldPage);
      EXPECT_EQ(host.errors, "ditdahs: Injected fault\n");  // the cause, after the report
    }
  }
}

TEST(Faults, RunningOutOfMemoryIsAFailureLikeAnyOther) {
  MemoryHost host = listedCaller();
  host.exhaustMemoryOn(FileOperation::write);
  EXPECT_EQ(runProgram(host), kExitFailure);
  EXPECT_NE(host.output.find(" \xFE UNKNOWN ERROR!\r\n \xFE DITDAHS shutting down abnormally"),
            std::string::npos);
  EXPECT_EQ(host.files.at("/BBS/PAGE.RA").bytes, kOldPage);
  EXPECT_EQ(host.files.size(), 2u);
  EXPECT_EQ(host.errors, "ditdahs: Not enough memory\n");
}

}  // namespace
}  // namespace ditdahs
