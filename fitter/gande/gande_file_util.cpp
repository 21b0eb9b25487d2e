#include "fitter/gande/gande_file_util.h"

#include <fcntl.h>
#include <unistd.h>

bool gande_write_file_without_following_links(const std::string &path,
                                              const std::string &text,
                                              bool truncate) {
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC |
                    (truncate ? O_TRUNC : O_APPEND);
  const int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0)
    return false;
  std::size_t done = 0;
  bool ok = true;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  return ::close(fd) == 0 && ok;
}
