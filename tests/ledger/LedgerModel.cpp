#include "ledger/LedgerModel.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace tarnwell::test::ledger {
namespace {

constexpr std::size_t kNoteWidth = 24;
constexpr long long kIntMax = 2147483647LL;
constexpr long long kIntMin = -2147483648LL;

bool isInteger(const std::string& text) {
  if (text.empty()) return false;
  std::size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (i == text.size()) return false;
  for (; i < text.size(); ++i)
    if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) return false;
  return true;
}

}  // namespace

bool latin1Holds(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) continue;
    // Two-byte sequences of U+0080..U+00FF start with C2 or C3; anything longer is beyond LATIN1.
    if (c != 0xC2 && c != 0xC3) return false;
    ++i;
  }
  return true;
}

std::size_t characters(const std::string& text) {
  std::size_t count = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

LedgerModel::LedgerModel(const Mode& mode) : mode_(mode) {}

bool LedgerModel::savepointExists(const std::string& name) const {
  return std::any_of(savepoints_.begin(), savepoints_.end(), [&](const Savepoint& s) { return s.name == name; });
}

std::vector<std::string> LedgerModel::insertFailure(const Rows& rows, const LedgerRow& row) const {
  // Faults of the values are found before the table is touched; which of them first depends on where
  // the server converts each value, so any of them may come back.
  std::vector<std::string> states;
  long long id = row.id;
  if (!row.idText.empty()) {
    if (!isInteger(row.idText)) states.push_back("22P02");
    id = std::strtoll(row.idText.c_str(), nullptr, 10);
  }
  if (row.idText.empty() && (id > kIntMax || id < kIntMin)) states.push_back("22003");
  if (mode_.latin1() && !latin1Holds(row.note)) states.push_back("22P05");
  if (characters(row.note) > kNoteWidth) states.push_back("22001");
  if (readOnly_) {
    states.push_back("25006");
    return states;
  }
  if (!states.empty()) return states;
  if (rows.ledger.count(id) > 0) return {"23505"};
  return {};
}

void LedgerModel::statementStarts() {
  endedByServer_ = false;
  // A transaction whose statements all failed is none on the PostgreSQL back end's server: the next
  // statement begins it again, as the session's characteristics then say.
  const bool beginsAgain = transaction_ == Transaction::Implicit && !holdsWork_ && !mode_.repeater();
  if (transaction_ != Transaction::None && !beginsAgain) return;
  // The transaction the statement begins (or runs in alone) takes what SET TRANSACTION left for it,
  // and else the session's characteristics.
  isolation_ = next_.isolation.empty() ? sessionIsolation_ : std::optional<std::string>(next_.isolation);
  readOnly_ = next_.readOnly.value_or(false);
  if (beginsAgain) return;
  if (!autocommit_) {
    transaction_ = Transaction::Implicit;
    ++transactionNumber_;
    holdsWork_ = false;
    workRan_ = false;
    statements_ = 0;
    work_ = committed_;
    pendingAccounts_ = {0, 0};
  }
}

void LedgerModel::settingsReset() {
  // Back to the server's default, read committed, unless the session had another level: then a
  // rollback may bring that back, and the driver sets again what a SET TRANSACTION took from it.
  if (sessionIsolation_ != "read committed") sessionIsolation_.reset();
}

void LedgerModel::statementSucceeded(const Rows& after, const Accounts& accountChange) {
  if (transaction_ == Transaction::None) {
    committed_ = after;
    for (std::size_t k = 0; k < accounts_.size(); ++k) accounts_[k] += accountChange[k];
    return;
  }
  work_ = after;
  for (std::size_t k = 0; k < accounts_.size(); ++k) {
    pendingAccounts_[k] += accountChange[k];
    if (accountChange[k] != 0) accountLocks_ = true;
  }
}

void LedgerModel::endTransaction(bool commit) {
  // The transaction a SET TRANSACTION was for ended, whatever it held.
  if (!autocommit_) next_ = {};
  if (transaction_ != Transaction::None && commit) {
    committed_ = work_;
    for (std::size_t k = 0; k < accounts_.size(); ++k) accounts_[k] += pendingAccounts_[k];
  }
  transaction_ = Transaction::None;
  work_ = Rows();
  pendingAccounts_ = {0, 0};
  readOnly_ = false;
  isolation_ = sessionIsolation_;
  accountLocks_ = false;
  holdsWork_ = false;
  workRan_ = false;
  statements_ = 0;
  savepoints_.clear();
  lostVisibly_ = false;
  lostWithLink_ = false;
}

void LedgerModel::transactionLostVisibly() {
  const Transaction open = transaction_;
  endTransaction(false);
  transaction_ = open;
  work_ = committed_;
  lostVisibly_ = true;
}

void LedgerModel::transactionLostWithLink() {
  const Transaction open = transaction_;
  endTransaction(false);
  transaction_ = open;
  work_ = committed_;
  lostWithLink_ = true;
}

void LedgerModel::reconnected(long long drawn) {
  endTransaction(false);
  endedByServer_ = false;
  next_ = {};
  sessionIsolation_ = "read committed";
  isolation_ = sessionIsolation_;
  sessionReplaced(drawn);
}

void LedgerModel::transactionLost() {
  endTransaction(false);
  endedByServer_ = true;
}

void LedgerModel::setAutocommit(bool on) {
  if (on && !autocommit_) endTransaction(true);
  autocommit_ = on;
}

void LedgerModel::clientBegin(bool readOnly, const NextModes& next) {
  endedByServer_ = false;
  transaction_ = Transaction::Client;
  ++transactionNumber_;
  holdsWork_ = true;
  workRan_ = false;
  statements_ = 0;
  work_ = committed_;
  pendingAccounts_ = {0, 0};
  // START TRANSACTION READ ONLY wins over what SET TRANSACTION left for the block.
  isolation_ = next.isolation.empty() ? sessionIsolation_ : std::optional<std::string>(next.isolation);
  readOnly_ = readOnly || next.readOnly.value_or(false);
}

void LedgerModel::setTransaction(const TransactionSetting& setting) {
  const bool level = setting.isolation[0] != '\0';
  if (setting.session) {
    if (level) sessionIsolation_ = setting.isolation;
    if (transaction_ == Transaction::None) {
      // MySQL's session value is the next transaction's too.
      if (level) next_.isolation.clear();
    } else if (transaction_ == Transaction::Implicit && !holdsWork_ && level && mode_.repeater()) {
      // Nothing of the transaction holds (its statements failed): behind psqlODBC one may stand or
      // not. (On the PostgreSQL back end none does, and the next statement begins one anew.)
      isolation_.reset();
    }
    return;
  }
  if (transaction_ == Transaction::None && autocommit_) {
    if (level) next_.isolation = setting.isolation;
    if (setting.readOnly || setting.readWrite) next_.readOnly = setting.readOnly;
    return;
  }
  // The walk began the transaction it runs in (statementStarts) before it ran.
  if (level) isolation_ = setting.isolation;
  if (setting.readOnly || setting.readWrite) readOnly_ = setting.readOnly;
}

void LedgerModel::savepoint(const std::string& name) {
  savepoints_.push_back({name, work_, pendingAccounts_, readOnly_});
}

bool LedgerModel::rollbackTo(const std::string& name) {
  for (std::size_t i = savepoints_.size(); i-- > 0;) {
    if (savepoints_[i].name != name) continue;
    work_ = savepoints_[i].rows;
    pendingAccounts_ = savepoints_[i].accounts;
    readOnly_ = savepoints_[i].readOnly;
    savepoints_.resize(i + 1);
    return true;
  }
  return false;
}

bool LedgerModel::release(const std::string& name) {
  for (std::size_t i = savepoints_.size(); i-- > 0;) {
    if (savepoints_[i].name != name) continue;
    readOnly_ = savepoints_[i].readOnly;
    savepoints_.resize(i);
    return true;
  }
  return false;
}

void LedgerModel::drewIdentity(long long id) {
  lastInsertId_ = id;
  sequence_ = std::max(sequence_, id);
}

void LedgerModel::identityRedrawn(long long drawn) {
  for (Rows* rows : {&work_, &committed_}) {
    const auto row = rows->autoRows.find(lastInsertId_);
    if (row == rows->autoRows.end()) continue;
    const std::string note = row->second;
    rows->autoRows.erase(row);
    rows->autoRows[drawn] = note;
  }
  drewIdentity(drawn);
}

void LedgerModel::sessionReset() { lastInsertId_ = 0; }

void LedgerModel::otherSessionCommitted(int account, long long amount) { accounts_.at(account) += amount; }

}  // namespace tarnwell::test::ledger
