#pragma once
// One mode of the ledger walk: which back end serves the data source (and how it sends values), which
// database it reaches, how the client commits, and the road its values take to the server.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell::test::ledger {

enum class BackEnd { PostgresPrepared, PostgresLiteral, RepeaterBound, RepeaterLiteral };
enum class Database { Utf8, Latin1 };
enum class CommitMode { Autocommit, Manual, ClientBegin };
enum class Road { Direct, Prepared, Bound, Arrays, DataAtExecution };

struct Mode {
  BackEnd backEnd = BackEnd::PostgresPrepared;
  Database database = Database::Utf8;
  CommitMode commit = CommitMode::Autocommit;
  Road road = Road::Direct;

  bool repeater() const { return backEnd == BackEnd::RepeaterBound || backEnd == BackEnd::RepeaterLiteral; }
  bool latin1() const { return database == Database::Latin1; }
  // "pg-prepare/utf8/manual/bound": what a failing seed is reported under and read back from.
  std::string name() const;
};

std::string_view nameOf(BackEnd value);
std::string_view nameOf(Database value);
std::string_view nameOf(CommitMode value);
std::string_view nameOf(Road value);

// The values of one part of a mode's name; nothing when the name is none of them.
std::optional<BackEnd> backEndNamed(std::string_view name);
std::optional<Database> databaseNamed(std::string_view name);
std::optional<CommitMode> commitModeNamed(std::string_view name);
std::optional<Road> roadNamed(std::string_view name);
std::optional<Mode> modeNamed(std::string_view name);

inline constexpr CommitMode kCommitModes[] = {CommitMode::Autocommit, CommitMode::Manual, CommitMode::ClientBegin};
inline constexpr Road kRoads[] = {Road::Direct, Road::Prepared, Road::Bound, Road::Arrays, Road::DataAtExecution};

}  // namespace tarnwell::test::ledger
