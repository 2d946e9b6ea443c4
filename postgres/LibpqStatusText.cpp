/*
 * Turns libpq's connection status and polling status values into readable text, each by a linear
 * search of a constant table of pairs. connectionStatusText builds a std::string, and for a value
 * with no row it appends the number to a fixed prefix. pollingStatusName hands back a string
 * literal, or a fixed fallback name. The CONNECTION_ALLOCATED row is compiled in only when
 * LIBPQ_HAS_SOCKET_POLL is defined.
 */
#include "postgres/LibpqStatusText.h"

namespace tarnwell {

namespace {

struct StatusText {
  // Held as int so the caller's plain int compares without a cast.
  int status;
  const char* text;
};

constexpr StatusText kStatusTexts[] = {
    {CONNECTION_OK, "Connection OK"},
    {CONNECTION_BAD, "Connection bad"},
    {CONNECTION_STARTED, "Waiting for connection to be made"},
    {CONNECTION_MADE, "Connection OK; waiting to send"},
    {CONNECTION_AWAITING_RESPONSE, "Waiting for a response from the server"},
    {CONNECTION_AUTH_OK, "Received authentication; waiting for backend start-up to finish"},
    {CONNECTION_SETENV, "Negotiating environment-driven parameter settings"},
    {CONNECTION_SSL_STARTUP, "Negotiating SSL encryption"},
    {CONNECTION_CHECK_WRITABLE, "Checking if connection is able to handle write transactions"},
    {CONNECTION_CONSUME, "Consuming any remaining response messages on connection"},
    {CONNECTION_GSS_STARTUP, "Negotiating GSSAPI"},
    {CONNECTION_CHECK_TARGET, "Internal state: checking target server properties"},
    {CONNECTION_CHECK_STANDBY, "Checking if server is in standby mode"},
// CONNECTION_ALLOCATED arrived with libpq 17, together with the socket-poll API.
#ifdef LIBPQ_HAS_SOCKET_POLL
    {CONNECTION_ALLOCATED, "Waiting for connection attempt to be started"},
#endif
};

struct PollingName {
  PostgresPollingStatusType state;
  const char* name;
};

constexpr PollingName kPollingNames[] = {
    {PGRES_POLLING_FAILED, "Polling failed"},   {PGRES_POLLING_READING, "Polling reading"},
    {PGRES_POLLING_WRITING, "Polling writing"}, {PGRES_POLLING_OK, "Polling OK"},
    {PGRES_POLLING_ACTIVE, "Polling active"},
};

}  // namespace

std::string connectionStatusText(int status) {
  for (const StatusText& s : kStatusTexts)
    if (s.status == status) return s.text;
  // A value with no row, say 99, gives "Unknown status:99", with no space before the number.
  return "Unknown status:" + std::to_string(status);
}

const char* pollingStatusName(PostgresPollingStatusType state) {
  for (const PollingName& p : kPollingNames)
    if (p.state == state) return p.name;
  return "Polling unknown";
}

}  // namespace tarnwell
