#pragma once
// How the adapted PostgreSQL session reads the text the repeater sends it: the encoding it takes
// text in (client_encoding) and whether a backslash in a quoted literal is an escape
// (standard_conforming_strings). Both are settings of the session that a text can change where the
// repeater does not see it (a function that calls set_config, RESET ALL, DISCARD ALL), and the adapted
// driver's libpq takes the encoding from the client's environment (PGCLIENTENCODING) at connect.
//
// The repeater writes every text in one encoding, its DatabaseEncoding (UTF-8 unless the data
// source says LATIN1), and reads both settings through the adapted driver: at connect, at the start
// of each transaction of a read-only source, and before a text wherever one before it may have
// changed them (on a read-only source any text, elsewhere one that names them or resets the
// session). While the session reads another encoding no text is sent: the server would read its
// bytes as other characters, and the read-only guard, which reads the text as the repeater wrote
// it, might see other statements than the server.
#include <string>
#include <string_view>

#include "framework/text/TextEncoding.h"

namespace tarnwell {

class AdaptedSessionText {
 public:
  // One row of the two settings, in this order, then 'new' where the question began its transaction.
  static constexpr char kReadQuery[] =
      "SELECT pg_catalog.current_setting('client_encoding'), "
      "pg_catalog.current_setting('standard_conforming_strings'), CASE WHEN pg_catalog.statement_timestamp() = "
      "pg_catalog.transaction_timestamp() THEN 'new' ELSE 'held' END";

  // The encoding the repeater writes text in.
  void expect(CodePage driverCodePage);
  [[nodiscard]] const std::string& expectedEncoding() const noexcept { return expected_; }

  // The settings as the server reported them.
  void take(std::string_view encoding, std::string_view standardConformingStrings);
  // A text may have changed them: they are read again before the next one.
  void forget() noexcept { known_ = false; }
  [[nodiscard]] bool isKnown() const noexcept { return known_; }

  [[nodiscard]] const std::string& encoding() const noexcept { return encoding_; }
  [[nodiscard]] bool standardConformingStrings() const noexcept { return standardConformingStrings_; }
  // Whether the session reads text in the repeater's encoding. SQL_ASCII converts nothing: the
  // server keeps the bytes as they come, and reads no byte of a character as ASCII.
  [[nodiscard]] bool readsExpectedEncoding() const noexcept;
  // The refusal's message while it does not.
  [[nodiscard]] std::string refusal() const;

  // Whether `text` names either setting or resets the session's settings (SET, RESET, DISCARD,
  // set_config): after it the repeater reads them again. Any word counts, in a literal too; a
  // text that names none costs one pass over its bytes.
  [[nodiscard]] static bool mayChangeSettings(std::string_view text) noexcept;

 private:
  std::string expected_ = "UTF8";
  std::string encoding_ = "UTF8";
  bool standardConformingStrings_ = true;
  bool known_ = false;
};

// The refusal's SQLSTATE.
inline constexpr char kSessionEncodingState[] = "HY000";
// The server's answer to every text but a transaction's end inside a transaction that failed.
inline constexpr char kFailedTransactionState[] = "25P02";

}  // namespace tarnwell
