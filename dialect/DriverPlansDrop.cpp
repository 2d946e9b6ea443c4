#include "dialect/DriverPlansDrop.h"

#include "framework/text/TextUtil.h"

namespace tarnwell {

bool dropsDriverPlans(std::string_view text, SqlTextRules rules) noexcept {
  // Most texts hold no ALL at all: one pass over their bytes.
  if (findNoCase(text, "all") == std::string_view::npos) return false;
  // Where the statement is: at its first word, after DEALLOCATE, after DEALLOCATE PREPARE or
  // DISCARD (where ALL drops everything), and at its end (ALL must be the last word), or elsewhere.
  enum class Phase : std::uint8_t { Start, Deallocate, Prepared, DropsAll, Other };
  SqlTextScanner scanner(text, rules);
  SqlToken t;
  Phase phase = Phase::Start;
  while (scanner.next(t)) {
    if (!t.isSignificant()) continue;
    if (t.isSymbol(';')) {
      if (phase == Phase::DropsAll) return true;
      phase = Phase::Start;
      continue;
    }
    const bool word = t.kind == SqlTokenKind::Word;
    const std::string_view name = word ? scanner.textOf(t) : std::string_view{};
    switch (phase) {
      case Phase::Start:
        phase = !word                              ? Phase::Other
                : equalsNoCase(name, "deallocate") ? Phase::Deallocate
                : equalsNoCase(name, "discard")    ? Phase::Prepared
                                                   : Phase::Other;
        break;
      case Phase::Deallocate:
        if (word && equalsNoCase(name, "prepare")) {
          phase = Phase::Prepared;
          break;
        }
        [[fallthrough]];
      case Phase::Prepared: phase = word && equalsNoCase(name, "all") ? Phase::DropsAll : Phase::Other; break;
      case Phase::DropsAll: phase = Phase::Other; break;
      case Phase::Other: break;
    }
  }
  return phase == Phase::DropsAll;
}

}  // namespace tarnwell
