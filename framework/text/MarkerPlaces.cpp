#include "framework/text/MarkerPlaces.h"

#include <limits>

#include "framework/text/TextUtil.h"

namespace tarnwell {

namespace {

constexpr std::size_t kNoMarker = std::numeric_limits<std::size_t>::max();

// What the tokens at one level of parentheses are, as far as assignments go.
enum class Mode : std::uint8_t {
  Plain,      // nothing is assigned here
  ValueRows,  // behind an INSERT's VALUES: rows in parentheses, separated by commas
  Row,        // inside one such row, or the values of SET (a, b) = (...): items separated by commas
  SetTarget,  // an item of an UPDATE's SET, before its '='
  SetValue,   // the same item after its '=', up to a comma or the clause after the list
};

struct Level {
  Mode mode = Mode::Plain;
  bool insertArmed = false;  // INSERT INTO (or MERGE's THEN INSERT) seen here: its VALUES may follow
  bool updateArmed = false;  // an UPDATE seen here: its SET may follow
  bool multiTarget = false;  // the SET item names its columns in parentheses: SET (a, b) = ...
  unsigned caseDepth = 0;    // CASE ... END around the tokens of a SET value (its WHEN ends nothing)
  std::size_t itemTokens = 0;
  std::size_t itemMarker = kNoMarker;  // the item's first token, when it was a marker
};

// Reads the significant tokens of a text one by one and marks the markers that are an item alone.
class PlaceReader {
 public:
  explicit PlaceReader(std::vector<MarkerPlace>& places) : places_(places) { levels_.emplace_back(); }

  void read(const SqlToken& t, std::string_view word) {
    if (t.kind == SqlTokenKind::Marker) places_.push_back(constants_ ? MarkerPlace::Constant : MarkerPlace::Expression);
    if (!word.empty() && statementWords_ < 3) readStatementWord(word);
    if (t.isSymbol(';')) {
      endItem(levels_.back());
      levels_.assign(1, Level{});
      statementWords_ = 0;
      constants_ = false;
    } else if (t.isSymbol('(')) {
      open();
    } else if (t.isSymbol(')')) {
      close(t);
    } else {
      readAtLevel(t, word);
    }
    previousWord_ = word;
  }

  // The end of the text ends the item under way.
  void finish() { endItem(levels_.back()); }

 private:
  // The first words of a statement tell whether its values may only be plain constants.
  void readStatementWord(std::string_view word) {
    ++statementWords_;
    if (statementWords_ == 1) {
      constants_ = equalsNoCase(word, "set") || equalsNoCase(word, "reset") || equalsNoCase(word, "show") ||
                   equalsNoCase(word, "alter") || equalsNoCase(word, "fetch") || equalsNoCase(word, "move");
      creates_ = equalsNoCase(word, "create");
    } else if (creates_ && equalsNoCase(word, "sequence")) {
      // CREATE [TEMP | TEMPORARY | UNLOGGED] SEQUENCE
      constants_ = true;
    }
  }

  void endItem(Level& level) {
    if ((level.mode == Mode::Row || level.mode == Mode::SetValue) && level.itemTokens == 1 &&
        level.itemMarker != kNoMarker && places_[level.itemMarker] == MarkerPlace::Expression)
      places_[level.itemMarker] = MarkerPlace::Assigned;
    level.itemTokens = 0;
    level.itemMarker = kNoMarker;
  }

  void countItemToken(Level& level, bool marker) {
    if (level.itemTokens == 0 && marker) level.itemMarker = places_.size() - 1;
    ++level.itemTokens;
  }

  void open() {
    Level& level = levels_.back();
    Mode inner = Mode::Plain;
    switch (level.mode) {
      case Mode::ValueRows: inner = Mode::Row; break;
      case Mode::SetTarget:
        if (level.itemTokens == 0) level.multiTarget = true;
        countItemToken(level, false);
        break;
      case Mode::SetValue:
        // SET (a, b) = (?, ?): each value of the list is a column's.
        if (level.multiTarget && level.itemTokens == 0) inner = Mode::Row;
        countItemToken(level, false);
        break;
      case Mode::Row: countItemToken(level, false); break;
      case Mode::Plain: break;
    }
    levels_.emplace_back().mode = inner;
  }

  void close(const SqlToken& t) {
    if (levels_.size() == 1) {
      // A parenthesis that closes nothing: part of whatever item is under way.
      readAtLevel(t, {});
      return;
    }
    endItem(levels_.back());
    levels_.pop_back();
  }

  void readAtLevel(const SqlToken& t, std::string_view word) {
    Level& level = levels_.back();
    const bool marker = t.kind == SqlTokenKind::Marker;
    switch (level.mode) {
      case Mode::ValueRows:
        if (t.isSymbol(',')) return;
        // The rows are over (RETURNING, ON CONFLICT, ...).
        level.mode = Mode::Plain;
        readPlain(level, word);
        return;
      case Mode::Row:
        if (t.isSymbol(','))
          endItem(level);
        else
          countItemToken(level, marker);
        return;
      case Mode::SetTarget:
        if (t.isSymbol('=')) {
          level.mode = Mode::SetValue;
          level.itemTokens = 0;
          level.itemMarker = kNoMarker;
        } else {
          ++level.itemTokens;
        }
        return;
      case Mode::SetValue: readSetValue(level, t, word, marker); return;
      case Mode::Plain: readPlain(level, word); return;
    }
  }

  void readSetValue(Level& level, const SqlToken& t, std::string_view word, bool marker) {
    if (level.caseDepth == 0) {
      if (t.isSymbol(',')) {
        endItem(level);
        level.mode = Mode::SetTarget;
        level.multiTarget = false;
        return;
      }
      // The clauses that may follow the list of an UPDATE, of ON CONFLICT's DO UPDATE and of
      // MERGE's UPDATE.
      if (equalsNoCase(word, "where") || equalsNoCase(word, "from") || equalsNoCase(word, "returning") ||
          equalsNoCase(word, "when")) {
        endItem(level);
        level.mode = Mode::Plain;
        level.multiTarget = false;
        return;
      }
    }
    if (equalsNoCase(word, "case"))
      ++level.caseDepth;
    else if (level.caseDepth > 0 && equalsNoCase(word, "end"))
      --level.caseDepth;
    countItemToken(level, marker);
  }

  void readPlain(Level& level, std::string_view word) {
    if (word.empty()) return;
    if ((equalsNoCase(word, "into") && equalsNoCase(previousWord_, "insert")) ||
        (equalsNoCase(word, "insert") && equalsNoCase(previousWord_, "then"))) {
      level.insertArmed = true;
    } else if (equalsNoCase(word, "values")) {
      if (level.insertArmed) level.mode = Mode::ValueRows;
      level.insertArmed = false;
    } else if (equalsNoCase(word, "select") || equalsNoCase(word, "default") || equalsNoCase(word, "table")) {
      // INSERT ... SELECT, DEFAULT VALUES, TABLE t: no row of values of the INSERT's own.
      level.insertArmed = false;
    } else if (equalsNoCase(word, "update")) {
      // Not FOR [NO KEY] UPDATE of a locking query, nor ON UPDATE of a foreign key.
      level.updateArmed = !equalsNoCase(previousWord_, "for") && !equalsNoCase(previousWord_, "key") &&
                          !equalsNoCase(previousWord_, "on");
    } else if (equalsNoCase(word, "set") && level.updateArmed) {
      level.updateArmed = false;
      level.mode = Mode::SetTarget;
      level.multiTarget = false;
      level.caseDepth = 0;
      level.itemTokens = 0;
      level.itemMarker = kNoMarker;
    }
  }

  std::vector<MarkerPlace>& places_;
  std::vector<Level> levels_;
  std::string_view previousWord_;   // the significant token before, when it was a word
  std::size_t statementWords_ = 0;  // words of the current statement read, up to 3
  bool creates_ = false;            // the statement opened with CREATE
  bool constants_ = false;          // its values may only be plain constants
};

}  // namespace

std::vector<MarkerPlace> findMarkerPlaces(std::string_view text, SqlTextRules rules) {
  std::vector<MarkerPlace> places;
  if (text.find('?') == std::string_view::npos) return places;
  PlaceReader reader(places);
  SqlTextScanner scanner(text, rules);
  SqlToken t;
  while (scanner.next(t)) {
    if (!t.isSignificant()) continue;
    reader.read(t, t.kind == SqlTokenKind::Word ? scanner.textOf(t) : std::string_view{});
  }
  reader.finish();
  return places;
}

}  // namespace tarnwell
