#pragma once
// libpq 15 lacks PQsocketPoll and PQgetCurrentTimeUSec; these stand in for them.
#include <cstdint>

namespace tarnwell {

// Microseconds of CLOCK_MONOTONIC: deadlines do not move when the wall clock is set.
int64_t currentTimeUSec();

// Waits until sock is readable or writable as asked, or until endTimeUSec (from currentTimeUSec);
// endTimeUSec -1 waits without limit, 0 or a past time only looks. Returns >0 when ready, 0 on timeout,
// <0 on failure (a negative socket included). An interrupted wait resumes with the time that is left.
int pollSocket(int sock, bool forRead, bool forWrite, int64_t endTimeUSec);

enum class SocketWait { Ready, TimedOut, Woken, Failed };

// As pollSocket, and also ends early when wakeFd (an eventfd; -1 for none) becomes readable.
// Ready wins over Woken when both happen at once: what the server sent is read first.
[[nodiscard]] SocketWait waitForSocket(int sock, bool forRead, bool forWrite, int wakeFd, int64_t endTimeUSec);

}  // namespace tarnwell
