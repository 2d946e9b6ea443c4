#pragma once
// Holds a repeater connection's lock for a scope: one thread at a time on the adapted connection's
// handles.
#include "repeater/ODBCRepeaterConnection.h"

namespace tarnwell {

class RepeaterLock {
 public:
  explicit RepeaterLock(ODBCRepeaterConnection& connection) : connection_(connection) { connection_.lock(); }
  ~RepeaterLock() { connection_.unlock(); }
  RepeaterLock(const RepeaterLock&) = delete;
  RepeaterLock& operator=(const RepeaterLock&) = delete;

 private:
  ODBCRepeaterConnection& connection_;
};

}  // namespace tarnwell
