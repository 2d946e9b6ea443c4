#include "postgres/SocketPoll.h"

#include <poll.h>
#include <time.h>

#include <cerrno>
#include <climits>

namespace tarnwell {

int64_t currentTimeUSec() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int pollSocket(int sock, bool forRead, bool forWrite, int64_t endTimeUSec) {
  if (sock < 0) {
    errno = EBADF;
    return -1;
  }
  if (!forRead && !forWrite) return 0;
  pollfd pfd{};
  pfd.fd = sock;
  if (forRead) pfd.events |= POLLIN;
  if (forWrite) pfd.events |= POLLOUT;
  for (;;) {
    int timeoutMs = -1;
    if (endTimeUSec >= 0) {
      int64_t left = endTimeUSec - currentTimeUSec();
      if (left <= 0) {
        timeoutMs = 0;
      } else {
        int64_t ms = (left + 999) / 1000;  // round up so that we never wake just before the deadline
        timeoutMs = ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
      }
    }
    pfd.revents = 0;
    int rc = poll(&pfd, 1, timeoutMs);
    if (rc < 0 && errno == EINTR) continue;
    // A socket in error or hung up counts as ready: libpq then reads the failure itself.
    return rc;
  }
}

}  // namespace tarnwell
