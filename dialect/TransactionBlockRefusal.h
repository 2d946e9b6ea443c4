#pragma once
// The statements PostgreSQL refuses inside a transaction block (dialect/StatementWords.h names them).
// Sent inside one, such a statement fails and takes the transaction with it (no savepoint undoes the
// failure): a driver refuses it there before anything is sent, and the transaction stays as it was.
// A text of several statements counts for nothing here, as the server runs such a text as one
// transaction in any case.
#include <string_view>

#include "framework/text/SqlTextScanner.h"

namespace tarnwell {

inline constexpr const char* kInsideTransactionBlockState = "25001";
inline constexpr const char* kInsideTransactionBlockMessage =
    "This statement cannot run inside a transaction block, and the connection's transaction holds earlier "
    "statements: end the transaction (SQLEndTran) before it. Nothing was sent; the transaction is as it was";

// Whether `text`, read in `rules`, is one statement that PostgreSQL refuses inside a transaction block.
[[nodiscard]] bool refusedInTransactionBlock(std::string_view text, SqlTextRules rules) noexcept;

}  // namespace tarnwell
