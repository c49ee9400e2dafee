// Who may do what with PAGE.RA once it is replaced: its ACL and extended
// attributes kept as cp -a keeps them, and nobody given more than before.
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/posix/replacement_support.h"
#include "support/binary.h"
#include "support/expected_page.h"

namespace ditdahs {
namespace {

using testing::BinaryOptions;
using testing::expectedPage;
using testing::kNobody;
using testing::kNogroup;
using testing::kQuietSanitizers;
using testing::programOnPath;
using testing::runBinary;
using testing::ScratchFolder;

constexpr gid_t kStaff = 50;
const std::string kNote = "user.ditdahs-test";

struct Access {
  const char* what;
  const char* pageAcl;        // setfacl -m of the old page; none when empty
  const char* folderDefault;  // setfacl -d -m of the folder; none when empty
  uid_t owner;
  gid_t group;
  mode_t mode;
  std::vector<std::string> strace;  // a fault injected, when given
  std::optional<uid_t> user;        // the program's user, when not root
  // The new page's ACL as getfacl lists it; the old page's when empty.
  const char* expectedAcl;
};

class Permissions : public ::testing::TestWithParam<Access> {
 protected:
  // getfacl's entries of file, by number.
  std::string aclOf(const std::filesystem::path& file) {
    BinaryOptions options;
    options.program = programOnPath("getfacl");
    options.arguments = {"--omit-header", "--numeric", file.string()};
    return runBinary(folder.path(), options).output;
  }

  bool setfacl(const std::vector<std::string>& arguments) {
    BinaryOptions options;
    options.program = programOnPath("setfacl");
    options.arguments = arguments;
    return runBinary(folder.path(), options).status == 0;
  }

  ScratchFolder folder;
  ScratchFolder ra;
};

TEST_P(Permissions, ThePageGivesNobodyMoreThanBefore) {
  const auto& access = GetParam();
  if (::geteuid() != 0 || programOnPath("setfacl").empty() || programOnPath("getfacl").empty()) {
    DITDAHS_LACKING("needs root, setfacl and getfacl (acl)");
  }
  const auto page = folder / "PAGE.RA";
  folder.write("PAGE.RA", "the old page\r\n");
  ASSERT_EQ(::chown(page.c_str(), access.owner, access.group), 0);
  ASSERT_EQ(::chmod(page.c_str(), access.mode), 0);
  if (*access.pageAcl != '\0' && !setfacl({"-m", access.pageAcl, page.string()})) {
    GTEST_SKIP() << "this file system holds no ACLs";
  }
  if (*access.folderDefault != '\0') {
    ASSERT_TRUE(setfacl({"-d", "-m", access.folderDefault, folder.path().string()}));
  }
  if (::setxattr(page.c_str(), kNote.c_str(), "kept", 4, 0) != 0) {
    GTEST_SKIP() << "this file system holds no user attributes";
  }
  const std::string before = aclOf(page);
  struct stat old {};
  ASSERT_EQ(::stat(page.c_str(), &old), 0);

  BinaryOptions options;
  options.arguments = {"/N=E"};
  options.environment = {"RA=" + ra.path().string(), kQuietSanitizers};
  if (!access.strace.empty()) {
    options.wrapper = testing::underStrace(access.strace);
    if (options.wrapper.empty()) DITDAHS_LACKING("needs strace");
  }
  if (access.user) {
    ::chmod(folder.path().c_str(), 0777);
    ::chmod(ra.path().c_str(), 0755);
    options.user = testing::RunAs{*access.user, kNogroup, {}};
  }
  const auto result = runBinary(folder.path(), options);
  ASSERT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(folder.read("PAGE.RA"), expectedPage("E", "500", 10));
  EXPECT_EQ(folder.names(), std::vector<std::string>{"PAGE.RA"});
  struct stat now {};
  ASSERT_EQ(::stat(page.c_str(), &now), 0);
  EXPECT_NE(now.st_ino, old.st_ino);  // a new file, not the old one written over
  const std::string expected = *access.expectedAcl != '\0' ? access.expectedAcl : before;
  EXPECT_EQ(aclOf(page), expected);
  if (access.strace.empty()) {
    char note[16] = {};
    EXPECT_EQ(::getxattr(page.c_str(), kNote.c_str(), note, sizeof note), 4);
    EXPECT_STREQ(note, "kept");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, Permissions,
    ::testing::Values(
        // Kept whole: the named entry, the owning group's read alone under a
        // mask that lets the named user write.
        Access{"AnAclEntry", "user:65534:rw", "", 0, kStaff, 0644, {}, {}, ""},
        // None inherited from the folder's default ACL where the page had none.
        Access{"NoAclUnderADefaultOne", "", "user:65534:rwx", 0, kStaff, 0640, {}, {}, ""},
        // Where the ACL cannot be copied, the group keeps no more than it
        // had, not what the mask let the named user have.
        Access{"AnAclThatCannotBeCopied",
               "user:65534:rw",
               "",
               0,
               kStaff,
               0644,
               {"-e", "trace=fsetxattr", "-e", "inject=fsetxattr:error=EOPNOTSUPP"},
               {},
               "user::rw-\ngroup::r--\nother::r--\n\n"},
        // Its owner writes it, but may not give the new file its group: the
        // owner's own group then gets no more than everybody had.
        Access{"AGroupThatCannotBeKept",
               "",
               "",
               kNobody,
               kStaff,
               0664,
               {},
               kNobody,
               "user::rw-\ngroup::r--\nother::r--\n\n"}),
    [](const auto& test) { return std::string(test.param.what); });

}  // namespace
}  // namespace ditdahs
