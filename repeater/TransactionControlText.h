#pragma once
// What a text does to the client's transaction on an adapted PostgreSQL session, read from its
// statements' first words as the server reads them (quoted text and comments skipped): whether it
// opens a transaction block, ends one with a commit or a rollback, or works on savepoints. The
// repeater follows the client's transaction by it (AdaptedTransaction.h).
#include <cstddef>
#include <string_view>

#include "framework/text/SqlTextScanner.h"

namespace tarnwell {

struct TransactionControlText {
  bool begins = false;               // BEGIN, START TRANSACTION
  bool commits = false;              // COMMIT, END, PREPARE TRANSACTION
  bool rollsBack = false;            // ROLLBACK, ABORT (not to a savepoint)
  bool savepoints = false;           // SAVEPOINT, RELEASE, ROLLBACK TO
  bool toSavepoint = false;          // RELEASE, ROLLBACK TO: they name a savepoint, and fail without it
  bool setsReadOnly = false;         // SET TRANSACTION ... READ ONLY
  bool setsCharacteristics = false;  // SET TRANSACTION ...
  // One statement that PostgreSQL runs only outside a transaction block (VACUUM): where it ran, no
  // transaction was open, and none is after it (set by the statement, TransactionBlockRefusal.h).
  bool outsideBlock = false;
  std::size_t statements = 0;

  [[nodiscard]] bool ends() const noexcept { return commits || rollsBack; }
  [[nodiscard]] bool handlesTransaction() const noexcept { return begins || ends() || savepoints; }
  // The text is one statement that ends the transaction (with its ; and comments).
  [[nodiscard]] bool isLoneCommit() const noexcept { return statements == 1 && commits; }
  [[nodiscard]] bool isLoneRollback() const noexcept { return statements == 1 && rollsBack; }
  [[nodiscard]] bool isLoneToSavepoint() const noexcept { return statements == 1 && toSavepoint; }
  [[nodiscard]] bool isLoneSavepoint() const noexcept { return statements == 1 && savepoints && !toSavepoint; }
  [[nodiscard]] bool isLoneReadOnlySetting() const noexcept { return statements == 1 && setsReadOnly; }
  [[nodiscard]] bool isLoneCharacteristics() const noexcept { return statements == 1 && setsCharacteristics; }
};

// Reads `text` under `rules`. A text none of whose words could start such a statement costs one
// pass over its bytes; only one that has such a word is read as the server reads it. COMMIT and
// ROLLBACK PREPARED end no transaction of the session, and the END of a function body written BEGIN
// ATOMIC ... END ends nothing either.
[[nodiscard]] TransactionControlText readTransactionControl(std::string_view text, SqlTextRules rules) noexcept;

}  // namespace tarnwell
