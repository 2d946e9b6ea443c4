#pragma once
// Makes the steps of one walk from a seed: the same seed and mode always give the same list. The
// generator keeps a rough idea of the connection (autocommit, an open transaction, the savepoints set,
// an open stream) only to choose steps that mean something where they stand; what each step answers is
// the model's business, not the generator's.
#include <cstdint>
#include <vector>

#include "ledger/LedgerMode.h"
#include "ledger/LedgerStep.h"

namespace tarnwell::test::ledger {

// `without`: kinds of step left out (to look past a fault already known). With `faults`, the server
// ends the client's session now and then (Sever, SeverDuring), drawn from a stream of their own, so that
// the client's steps of a seed are the same with faults and without.
std::vector<Step> generateSteps(std::uint64_t seed, const Mode& mode, int count,
                                const std::vector<StepKind>& without = {}, bool faults = false);

}  // namespace tarnwell::test::ledger
