#pragma once
// A catalog function's name argument read as an identifier, as ODBC reads every one of them while
// the statement's SQL_ATTR_METADATA_ID is on: neither a pattern nor a name taken as it stands. A
// quoted identifier (in double quotes, or in the backticks the MySQL face names as its quote) loses
// the blanks around it and its quotes, and a doubled quote inside stands for one; the rest is the
// name, letter for letter. An unquoted one loses its trailing blanks and is folded as the database
// folds a name written without quotes. "_", "%" and "\" are characters of the name either way.
#include <string>
#include <string_view>

namespace tarnwell {

// How a database stores a name written without quotes.
enum class UnquotedNameCase : unsigned char { Lower, Upper, AsWritten };

struct CatalogIdentifier {
  std::string name;
  bool quoted = false;
};

[[nodiscard]] CatalogIdentifier readCatalogIdentifier(std::string_view argument, UnquotedNameCase unquoted);

}  // namespace tarnwell
