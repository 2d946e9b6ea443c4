/*
 * Turns each part of a mode into its short name and back through four tables of value and name
 * pairs, and joins or splits the four parts with slashes in the order back end, database, commit,
 * road. For every value the tables hold, modeNamed(m.name()) gives m back, which is how a failing
 * seed's mode is read from its report.
 */
#include "ledger/LedgerMode.h"

#include <array>
#include <utility>

namespace tarnwell::test::ledger {
namespace {

constexpr std::array<std::pair<BackEnd, std::string_view>, 4> kBackEndNames{{
    {BackEnd::PostgresPrepared, "pg-prepare"},
    {BackEnd::PostgresLiteral, "pg-literal"},
    {BackEnd::RepeaterBound, "rep-bind"},
    {BackEnd::RepeaterLiteral, "rep-literal"},
}};
constexpr std::array<std::pair<Database, std::string_view>, 2> kDatabaseNames{{
    {Database::Utf8, "utf8"},
    {Database::Latin1, "latin1"},
}};
constexpr std::array<std::pair<CommitMode, std::string_view>, 3> kCommitNames{{
    {CommitMode::Autocommit, "autocommit"},
    {CommitMode::Manual, "manual"},
    {CommitMode::ClientBegin, "begin"},
}};
constexpr std::array<std::pair<Road, std::string_view>, 5> kRoadNames{{
    {Road::Direct, "direct"},
    {Road::Prepared, "prepared"},
    {Road::Bound, "bound"},
    {Road::Arrays, "arrays"},
    {Road::DataAtExecution, "dae"},
}};

// A linear scan of at most five pairs; a value no pair holds gives "?", which no table holds
// either, so a name made with it is never read back.
template <typename Value, std::size_t N>
std::string_view lookUp(const std::array<std::pair<Value, std::string_view>, N>& table, Value value) {
  for (const auto& [v, name] : table)
    if (v == value) return name;
  return "?";
}

// The match is exact and case-sensitive, so "UTF8" or an empty part gives nothing.
template <typename Value, std::size_t N>
std::optional<Value> lookUp(const std::array<std::pair<Value, std::string_view>, N>& table, std::string_view name) {
  for (const auto& [v, n] : table)
    if (n == name) return v;
  return std::nullopt;
}

}  // namespace

std::string_view nameOf(BackEnd value) { return lookUp(kBackEndNames, value); }
std::string_view nameOf(Database value) { return lookUp(kDatabaseNames, value); }
std::string_view nameOf(CommitMode value) { return lookUp(kCommitNames, value); }
std::string_view nameOf(Road value) { return lookUp(kRoadNames, value); }

std::optional<BackEnd> backEndNamed(std::string_view name) { return lookUp(kBackEndNames, name); }
std::optional<Database> databaseNamed(std::string_view name) { return lookUp(kDatabaseNames, name); }
std::optional<CommitMode> commitModeNamed(std::string_view name) { return lookUp(kCommitNames, name); }
std::optional<Road> roadNamed(std::string_view name) { return lookUp(kRoadNames, name); }

std::string Mode::name() const {
  return std::string(nameOf(backEnd)) + "/" + std::string(nameOf(database)) + "/" + std::string(nameOf(commit)) + "/" +
         std::string(nameOf(road));
}

std::optional<Mode> modeNamed(std::string_view name) {
  std::array<std::string_view, 4> parts;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::size_t slash = name.find('/');
    // Each of the first three parts must end at a slash and the fourth must not: "a/b/c" fails at
    // the third part, with no slash left, and "a/b/c/d/e" fails at the fourth, which still has
    // one.
    if ((slash == std::string_view::npos) != (i == parts.size() - 1)) return std::nullopt;
    parts[i] = name.substr(0, slash);
    name = slash == std::string_view::npos ? std::string_view() : name.substr(slash + 1);
  }
  const auto backEnd = backEndNamed(parts[0]);
  const auto database = databaseNamed(parts[1]);
  const auto commit = commitModeNamed(parts[2]);
  const auto road = roadNamed(parts[3]);
  // One unknown part makes the whole name unknown, for instance "pg-prepare/utf8/manual/Bound".
  if (!backEnd || !database || !commit || !road) return std::nullopt;
  return Mode{*backEnd, *database, *commit, *road};
}

}  // namespace tarnwell::test::ledger
