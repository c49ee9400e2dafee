// The FAT arithmetic of the DOS sweep against volumes that mtools makes:
// the layout as fsck.fat reads the same boot sector, and the chains as
// mshowfat shows them, then as a cut and another program leave them.
#include "host/dos/fat.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/binary.h"

namespace ditdahs::dos {
namespace {

// What a command printed, standard error too; its exit status in status.
std::string output(const std::string& command, int& status) {
  std::string text;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return text;
  char chunk[512];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) != 0;) {
    text.append(chunk, got);
  }
  status = pclose(pipe);
  return text;
}

std::string output(const std::string& command) {
  int status = 0;
  return output(command, status);
}

// The line of text that holds label.
std::string lineWith(const std::string& text, const std::string& label) {
  const std::size_t at = text.find(label);
  if (at == std::string::npos) return "";
  const std::size_t start = text.rfind('\n', at);
  const std::size_t end = text.find('\n', at);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - (start + 1));
}

// The first number in text from after on.
std::uint32_t numberIn(const std::string& text, const std::string& after = "") {
  std::size_t at = after.empty() ? 0 : text.find(after);
  if (at == std::string::npos) return 0;
  at = text.find_first_of("0123456789", at + after.size());
  if (at == std::string::npos) return 0;
  return static_cast<std::uint32_t>(std::stoul(text.substr(at)));
}

// The clusters mshowfat shows for a file, "<3-5> <9>" and the like, in order.
std::vector<std::uint32_t> clustersShown(const std::string& shown) {
  std::vector<std::uint32_t> clusters;
  for (std::size_t at = shown.find('<'); at != std::string::npos; at = shown.find('<', at + 1)) {
    const std::uint32_t first = numberIn(shown.substr(at));
    const std::size_t close = shown.find('>', at);
    const std::size_t dash = shown.find('-', at);
    const std::uint32_t last = dash < close ? numberIn(shown.substr(dash)) : first;
    for (std::uint32_t cluster = first; cluster <= last && cluster != 0; ++cluster) {
      clusters.push_back(cluster);
    }
  }
  return clusters;
}

// A volume in a file, its sectors read as INT 25h reads them.
class Image final : public SectorSource {
 public:
  explicit Image(std::string path) : path_(std::move(path)) {}

  const std::string& path() const { return path_; }

  bool read(std::uint32_t sector, std::uint32_t count, unsigned char* into) override {
    const std::vector<unsigned char> bytes = load();
    const std::size_t at = std::size_t{sector} * kSectorBytes;
    const std::size_t size = std::size_t{count} * kSectorBytes;
    if (at + size > bytes.size()) return false;
    std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(at),
              bytes.begin() + static_cast<std::ptrdiff_t>(at + size), into);
    return true;
  }

  FatLayout layout() {
    unsigned char boot[kSectorBytes];
    FatLayout layout;
    EXPECT_TRUE(read(0, 1, boot));
    EXPECT_TRUE(readLayout(boot, layout)) << path_;
    return layout;
  }

  // A file's first cluster, as mshowfat shows it.
  std::uint32_t firstCluster(const std::string& name) {
    const auto clusters = clustersShown(output("mshowfat -i " + path_ + " ::/" + name));
    EXPECT_FALSE(clusters.empty()) << name;
    return clusters.empty() ? 0 : clusters.front();
  }

  // The FAT entries of name's chain from its from-th cluster on made 0, in
  // each copy of the FAT: from 0, what a cut leaves of a file whose
  // directory entry reached the disk and whose FAT did not.
  void freeChain(const std::string& name, std::size_t from = 0) {
    const std::string shown = output("mshowfat -i " + path_ + " ::/" + name);
    std::vector<unsigned char> bytes = load();
    const FatLayout fat = layout();
    for (const std::uint32_t cluster : clustersShown(shown)) {
      if (from > 0) {
        --from;
        continue;
      }
      for (std::uint32_t copy = 0; copy < 2; ++copy) {
        const std::size_t base = (fat.firstFatSector + copy * fat.sectorsPerFat) * kSectorBytes;
        if (fat.bits == 16) {
          bytes[base + cluster * 2] = 0;
          bytes[base + cluster * 2 + 1] = 0;
        } else {
          const std::size_t at = base + cluster + cluster / 2;
          if ((cluster & 1) != 0) {
            bytes[at] &= 0x0F;
            bytes[at + 1] = 0;
          } else {
            bytes[at] = 0;
            bytes[at + 1] &= 0xF0;
          }
        }
      }
    }
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }

 private:
  std::vector<unsigned char> load() const {
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::string path_;
};

class FatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"mformat", "mcopy", "mshowfat", "fsck.fat", "truncate"}) {
      if (output(std::string("command -v ") + tool).empty())
        DITDAHS_LACKING(std::string(tool) + " (mtools, dosfstools)");
    }
  }

  // A volume made by mformat with options, of sectors sectors.
  Image volume(const std::string& name, const std::string& options, std::uint32_t sectors) {
    const std::string path = (folder_ / name).string();
    output("truncate -s " + std::to_string(sectors * kSectorBytes) + " " + path);
    int status = 0;
    const std::string made = output("mformat -i " + path + " " + options + " ::", status);
    EXPECT_EQ(status, 0) << made;
    return Image(path);
  }

  // A file of size bytes on the volume.
  void file(Image& image, const std::string& name, std::size_t size) {
    const std::string local = (folder_ / "content").string();
    std::ofstream(local, std::ios::binary) << std::string(size, 'J');
    output("mcopy -o -i " + image.path() + " " + local + " ::/" + name);
  }

  testing::ScratchFolder folder_;
};

// What fsck.fat reads in the same boot sector, for volumes of each kind: a
// floppy of each size, and hard disks whose FAT takes 12 bits an entry and
// 16 (4,085 clusters and more).
TEST_F(FatTest, LayoutIsWhatFsckReadsInTheBootSector) {
  struct Case {
    const char* options;
    std::uint32_t sectors;
    std::uint32_t bits;
  };
  const Case cases[] = {
      {"-f 1440", 2880, 12},
      {"-f 720", 1440, 12},
      {"-f 2880", 5760, 12},
      {"-t 16 -h 16 -s 63 -c 4", 16128, 12},
      {"-t 16 -h 16 -s 63 -c 1", 16128, 16},
      {"-t 520 -h 16 -s 63 -c 16", 524160, 16},
  };
  for (const Case& c : cases) {
    Image image = volume("v.img", c.options, c.sectors);
    const FatLayout layout = image.layout();
    const std::string fsck = output("fsck.fat -v -n " + image.path());
    EXPECT_EQ(layout.bits, c.bits) << c.options;
    EXPECT_EQ(layout.bits, numberIn(lineWith(fsck, "FATs,"), "FATs,")) << c.options;
    EXPECT_EQ(layout.clusterBytes(), numberIn(lineWith(fsck, "bytes per cluster"))) << c.options;
    EXPECT_EQ(layout.firstFatSector, numberIn(lineWith(fsck, "First FAT"), "(sector"));
    EXPECT_EQ(layout.sectorsPerFat * kSectorBytes, numberIn(lineWith(fsck, "bytes per FAT")));
    EXPECT_EQ(layout.firstDataSector, numberIn(lineWith(fsck, "Data area"), "(sector"));
    EXPECT_EQ(layout.clusters, numberIn(lineWith(fsck, "data clusters"))) << c.options;
    EXPECT_TRUE(describes(layout, layout.sectorsPerCluster, 512, layout.clusters));
    EXPECT_FALSE(describes(layout, layout.sectorsPerCluster, 512, layout.clusters - 1));
    EXPECT_FALSE(describes(layout, layout.sectorsPerCluster * 2, 512, layout.clusters));
    EXPECT_FALSE(describes(layout, layout.sectorsPerCluster, 1024, layout.clusters));
  }
}

// A sector that is no FAT12 or FAT16 boot sector gives no layout: zeros, as
// a disk read that read nothing leaves them; one without its signature; a
// FAT32 volume's.
TEST_F(FatTest, NoLayoutWithoutTheBootSectorOfAFat12OrFat16Volume) {
  unsigned char zeros[kSectorBytes] = {};
  FatLayout layout;
  EXPECT_FALSE(readLayout(zeros, layout));
  Image floppy = volume("f.img", "-f 1440", 2880);
  unsigned char boot[kSectorBytes];
  ASSERT_TRUE(floppy.read(0, 1, boot));
  EXPECT_TRUE(readLayout(boot, layout));
  boot[511] = 0;
  EXPECT_FALSE(readLayout(boot, layout));
  Image big = volume("32.img", "-F -t 520 -h 16 -s 63 -c 1", 524160);
  ASSERT_TRUE(big.read(0, 1, boot));
  EXPECT_FALSE(readLayout(boot, layout));
}

// A file's chain, as mcopy wrote it, is whole for its size and no other; a
// chain whose FAT entries a cut left free is free; one whose first cluster
// another file took is another file's, which its size tells apart.
TEST_F(FatTest, ChainsAsMtoolsWritesThemAndAsACutLeavesThem) {
  for (const char* options : {"-f 1440", "-t 16 -h 16 -s 63 -c 1", "-t 16 -h 16 -s 63 -c 4"}) {
    Image image = volume("c.img", options, std::string(options) == "-f 1440" ? 2880 : 16128);
    const FatLayout layout = image.layout();
    const std::uint32_t cluster = layout.clusterBytes();
    FatWindow window;
    for (const std::size_t size : {std::size_t{1}, std::size_t{cluster}, std::size_t{cluster + 1},
                                   std::size_t{3 * cluster}, std::size_t{7 * cluster - 5}}) {
      file(image, "A.TXT", size);
      const std::uint32_t start = image.firstCluster("A.TXT");
      const auto bytes = static_cast<std::uint32_t>(size);
      EXPECT_EQ(chainOf(layout, image, start, bytes, window), Chain::whole)
          << options << " " << size;
      EXPECT_EQ(chainOf(layout, image, start, bytes + cluster, window), Chain::other) << size;
      if (size > cluster) {
        EXPECT_EQ(chainOf(layout, image, start, bytes - cluster, window), Chain::other) << size;
      }
      EXPECT_EQ(chainOf(layout, image, 0, bytes, window), Chain::other);
      EXPECT_EQ(chainOf(layout, image, layout.clusters + 2, bytes, window), Chain::other);
    }
    // A chain with a free cluster within, or at its end.
    file(image, "B.TXT", 3 * cluster);
    const std::uint32_t second = image.firstCluster("B.TXT");
    image.freeChain("B.TXT", 1);
    EXPECT_EQ(chainOf(layout, image, second, 3 * cluster, window), Chain::other) << options;
    file(image, "C.TXT", 3 * cluster);
    const std::uint32_t third = image.firstCluster("C.TXT");
    image.freeChain("C.TXT", 2);
    EXPECT_EQ(chainOf(layout, image, third, 3 * cluster, window), Chain::other) << options;
    // A page of three clusters; the FAT of its chain freed, as a cut leaves
    // it; then a log of one cluster on its first.
    file(image, "PAGE.NEW", 3 * cluster);
    const std::uint32_t start = image.firstCluster("PAGE.NEW");
    image.freeChain("PAGE.NEW");
    EXPECT_EQ(chainOf(layout, image, start, 3 * cluster, window), Chain::free) << options;
    file(image, "CALLERS.LOG", 10);
    ASSERT_EQ(image.firstCluster("CALLERS.LOG"), start) << "the log takes the first free cluster";
    EXPECT_EQ(chainOf(layout, image, start, 3 * cluster, window), Chain::other) << options;
  }
}

// A FAT that cannot be read shows no chain.
TEST_F(FatTest, AnUnreadableFatShowsNoChain) {
  class Failing final : public SectorSource {
   public:
    bool read(std::uint32_t, std::uint32_t, unsigned char*) override { return false; }
  } failing;
  Image image = volume("u.img", "-f 1440", 2880);
  file(image, "A.TXT", 600);
  FatWindow window;
  EXPECT_EQ(chainOf(image.layout(), failing, image.firstCluster("A.TXT"), 600, window),
            Chain::other);
}

}  // namespace
}  // namespace ditdahs::dos
