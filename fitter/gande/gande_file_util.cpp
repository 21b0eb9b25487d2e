/*
 * Writes a text file in one atomic step, whether it replaces the content or extends it. The path
 * is inspected first, and that result decides between refusal, a plain write and reading the old
 * bytes to put them before the new text.
 */
#include "fitter/gande/gande_file_util.h"

#include "kfm_fio/fio_atomic_file.h"

#include <fstream>
#include <iterator>
#include <sys/stat.h>

bool gande_write_file_without_following_links(const std::string &path,
                                              const std::string &text,
                                              bool truncate) {
  // `lstat` describes the link itself, where `stat` would describe its destination and the link
  // test below could not succeed.
  struct stat info {};
  const bool exists = ::lstat(path.c_str(), &info) == 0;
  if (exists && S_ISLNK(info.st_mode))
    return false;
  if (truncate || !exists)
    return fio_write_file_atomically(path, text, nullptr, 0644);
  // Appending rewrites the whole file: what it holds, then the new text.
  if (!S_ISREG(info.st_mode))
    return false;
  std::ifstream in(path, std::ios::binary);
  // Going on without the old bytes would replace the file with the new text alone, so a failed
  // open or read ends the append before anything is written.
  if (!in)
    return false;
  std::string bytes((std::istreambuf_iterator<char>(in)),
                    std::istreambuf_iterator<char>());
  if (in.bad())
    return false;
  bytes += text;
  return fio_write_file_atomically(path, bytes, nullptr, 0644);
}
