// The statement's timing of the texts it sends, for its connection's long-query log.
#include <cstdint>
#include <string>

#include "framework/handles/Connection.h"
#include "framework/handles/Statement.h"
#include "framework/settings/HostInfo.h"

namespace tarnwell {

void Statement::startQueryTimer() {
  TimeValue now;
  (void)getTimeOfDay(&now, nullptr);
  queryStartSeconds_ = static_cast<std::int32_t>(now.seconds);
  queryStartMicroseconds_ = static_cast<std::int32_t>(now.microseconds);
}

void Statement::logLongQuery(const std::string& text) {
  TimeValue now;
  (void)getTimeOfDay(&now, nullptr);
  // 32-bit arithmetic, as the log has always counted: a run of 24 days wraps.
  const auto seconds = static_cast<std::int32_t>(static_cast<std::uint32_t>(now.seconds) -
                                                 static_cast<std::uint32_t>(queryStartSeconds_));
  const auto elapsed = static_cast<std::int32_t>(
      static_cast<std::uint32_t>(seconds) * 1000u +
      static_cast<std::uint32_t>((static_cast<std::int32_t>(now.microseconds) - queryStartMicroseconds_) / 1000));
  if (elapsed >= connection_->getQueryLogTime()) connection_->writeQueryLog(elapsed, text);
}

}  // namespace tarnwell
