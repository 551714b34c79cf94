/*
 * Appends a time-stamped line to the file an environment variable names, opening and closing it
 * for each mark. The variable is read on the first call only; later changes go unseen.
 */
#include "common/startup_marks.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace quilo {

void startup_mark(std::string_view name) {
  static const char* const file = std::getenv("QUILO_STARTUP_MARKS");
  if (file == nullptr || *file == '\0') return;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  char stamp[48];
  // 12 s and 345678900 ns give " 12345.679".
  const int length = std::snprintf(stamp, sizeof stamp, " %.3f\n",
                                   static_cast<double>(now.tv_sec) * 1000.0 + now.tv_nsec / 1e6);
  const std::string line = std::string(name) + std::string(stamp, static_cast<std::size_t>(length));
  const int fd = ::open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  // A file that cannot be opened drops the mark silently.
  if (fd < 0) return;
  // One write of a short line: concurrent marks never interleave.
  [[maybe_unused]] const auto written = ::write(fd, line.data(), line.size());
  ::close(fd);
}

}  // namespace quilo
