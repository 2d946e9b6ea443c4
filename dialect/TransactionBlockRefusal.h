#pragma once
// The statements PostgreSQL refuses inside a transaction block (VACUUM; CREATE and DROP DATABASE or
// TABLESPACE; ALTER DATABASE ... SET TABLESPACE; ALTER SYSTEM; CREATE or DROP INDEX CONCURRENTLY;
// REINDEX ... CONCURRENTLY, also among its options in parentheses, and REINDEX of a schema, the
// system or the database; CLUSTER of every clustered table; ALTER TABLE ... DETACH PARTITION ...
// CONCURRENTLY; DISCARD ALL; CREATE SUBSCRIPTION that makes a slot, DROP SUBSCRIPTION, ALTER
// SUBSCRIPTION ... REFRESH). Sent inside one, such a statement fails and takes the transaction with
// it (no savepoint undoes the failure): a driver refuses it there before anything is sent, and the
// transaction stays as it was. The text is read with the SQL text scanner, in any letter case,
// behind comments; a text of several statements counts for nothing here, as the server runs such a
// text as one transaction in any case.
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
