#pragma once
// Names of libpq's connection states, as the connect log and the trace show them.
#include <libpq-fe.h>

#include <string>

namespace tarnwell {

std::string connectionStatusText(int status);
const char* pollingStatusName(PostgresPollingStatusType state);

}  // namespace tarnwell
