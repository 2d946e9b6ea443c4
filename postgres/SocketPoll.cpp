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

namespace {

// Milliseconds for poll(2) until endTimeUSec: -1 without limit, rounded up so that a wait never
// ends just before its deadline.
int pollTimeoutMs(int64_t endTimeUSec) {
  if (endTimeUSec < 0) return -1;
  const int64_t left = endTimeUSec - currentTimeUSec();
  if (left <= 0) return 0;
  const int64_t ms = (left + 999) / 1000;
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

}  // namespace

SocketWait waitForSocket(int sock, bool forRead, bool forWrite, int wakeFd, int64_t endTimeUSec) {
  if (sock < 0) return SocketWait::Failed;
  pollfd fds[2]{};
  fds[0].fd = sock;
  if (forRead) fds[0].events |= POLLIN;
  if (forWrite) fds[0].events |= POLLOUT;
  fds[1].fd = wakeFd;  // poll ignores a negative descriptor
  fds[1].events = POLLIN;
  for (;;) {
    fds[0].revents = 0;
    fds[1].revents = 0;
    const int rc = poll(fds, 2, pollTimeoutMs(endTimeUSec));
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0) return SocketWait::Failed;
    // A socket in error or hung up counts as ready: libpq then reads the failure itself.
    if (fds[0].revents != 0) return SocketWait::Ready;
    if (fds[1].revents != 0) return SocketWait::Woken;
    if (rc == 0) return SocketWait::TimedOut;
  }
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
