#include "ledger/LedgerDifferences.h"

#include <algorithm>

namespace tarnwell::test::ledger {

const std::vector<DifferenceRow> kDifferences = {};

Differences::Differences(const Mode& mode) {
  for (const DifferenceRow& row : kDifferences)
    if (row.applies(mode)) active_.push_back(row.what);
}

bool Differences::has(Difference what) const {
  return std::find(active_.begin(), active_.end(), what) != active_.end();
}

const DifferenceRow* Differences::row(Difference what) {
  for (const DifferenceRow& row : kDifferences)
    if (row.what == what) return &row;
  return nullptr;
}

}  // namespace tarnwell::test::ledger
