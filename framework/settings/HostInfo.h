#pragma once
// What the driver can say about the machine, the host process and itself: for trace lines, the
// driver version answer and the choice of encoding defaults, plus the driver's one clock.
#include <cstdint>
#include <ctime>
#include <string>

namespace tarnwell {

// Wall-clock time as seconds and microseconds since 1970-01-01 00:00 UTC (64-bit fields).
struct TimeValue {
  std::int64_t seconds = 0;
  std::int64_t microseconds = 0;
};

// The local zone: minutes west of UTC and whether the zone has daylight-saving time.
struct TimeZoneInfo {
  int minutesWest = 0;
  int daylight = 0;
};

// "Linux <release>", or "Linux (unknown version)" when uname fails.
void getOsVersion(std::string& out);
// The driver's own version, four dotted numbers. The bundle identifier is not needed here.
[[nodiscard]] std::string getDriverVersion(const char* bundleIdentifier = nullptr);
// The host executable's file name without its folder; its version is always empty on Linux.
void getApplicationInfo(std::string& name, std::string& version);
void getHostApplicationName(std::string& name);
// The machine's host name; empty on failure.
[[nodiscard]] std::string getComputerName();
// The processor architecture as uname reports it (e.g. "x86_64").
void getArchitecture(std::string& out);

// The driver's only clock. Fills what is given; returns 0.
int getTimeOfDay(TimeValue* time, TimeZoneInfo* zone) noexcept;
[[nodiscard]] TimeValue timeValueFromTimespec(const timespec& ts) noexcept;

// Local time "Y-M-D h:m:s.uuuuuu": the date and time fields plain decimal without leading zeros, the
// microseconds always six digits (a fraction of the second, so its zeros count). The clock is read
// exactly once, so seconds and microseconds always belong to the same instant.
[[nodiscard]] std::string formatTimestamp();
// The same rendering for a given instant (seconds since 1970, microseconds), for tests and logs.
[[nodiscard]] std::string formatTimestamp(std::int64_t seconds, std::int64_t microseconds);
// The rendering of already broken-down local time.
[[nodiscard]] std::string formatTimestamp(const std::tm& local, std::int64_t microseconds);

// The kernel's id of the calling thread.
[[nodiscard]] std::int64_t currentThreadId() noexcept;
// $TMPDIR, else $TMP, else /tmp (no trailing separator).
[[nodiscard]] std::string temporaryDirectory();

// "0x" and two hex digits per byte, each byte scrambled with one fixed value, so that the same
// text reads the same in every trace. It hides nothing: never pass a password or any secret.
[[nodiscard]] std::string toObscuredHex(const char* text);

}  // namespace tarnwell
