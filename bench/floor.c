/* The floor for bench/run: the durable work of a typical run and nothing
 * else, in the folder it stands in. An unnamed file gets the page in one
 * write, is flushed, linked under a hidden name and renamed over PAGE.RA;
 * the folder is flushed; VIP.CTL is read; the report goes out in one write.
 * The page and the report are the bytes of a run of ditdahs.
 * No checks beyond what the calls return: what is left is what a run of
 * ditdahs cannot do without. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

/* page[] and report[]: the very bytes a typical run of ditdahs wrote, which
 * bench/run puts in a file and names in FLOOR_BYTES. */
#include FLOOR_BYTES

int main(void) {
  const int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int file = openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
  if (folder < 0 || file < 0) return 1;
  if (write(file, page, sizeof page - 1) != (ssize_t)(sizeof page - 1) || fdatasync(file) != 0)
    return 1;
  if (linkat(file, "", folder, ".PAGE.RA.floor", AT_EMPTY_PATH) != 0) {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", file);
    if (linkat(AT_FDCWD, link, folder, ".PAGE.RA.floor", AT_SYMLINK_FOLLOW) != 0) return 1;
  }
  if (renameat(folder, ".PAGE.RA.floor", folder, "PAGE.RA") != 0 || fsync(folder) != 0) return 1;
  char list[4096];
  const int vip = openat(folder, "VIP.CTL", O_RDONLY | O_CLOEXEC);
  while (vip >= 0 && read(vip, list, sizeof list) > 0) {
  }
  return write(1, report, sizeof report - 1) == (ssize_t)(sizeof report - 1) ? 0 : 1;
}
