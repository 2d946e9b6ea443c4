#pragma once
// Where a mode's answer is psqlODBC's own (the repeater hands the statement to it) and psqlODBC does
// not answer as the model: a named table of those differences, mode and step kind to what comes back
// instead. The walk expects what the table says there, so that the mode still runs and the difference
// stays in sight; each one met is counted and reported.
#include <string_view>
#include <vector>

#include "ledger/LedgerMode.h"

namespace tarnwell::test::ledger {

enum class Difference {
  kNone,
};

struct DifferenceRow {
  Difference what;
  bool (*applies)(const Mode& mode);
  std::string_view step;     // the kind of step it concerns
  std::string_view instead;  // what comes back instead of the model's answer
};

extern const std::vector<DifferenceRow> kDifferences;

class Differences {
 public:
  explicit Differences(const Mode& mode);
  bool has(Difference what) const;
  static const DifferenceRow* row(Difference what);

 private:
  std::vector<Difference> active_;
};

}  // namespace tarnwell::test::ledger
