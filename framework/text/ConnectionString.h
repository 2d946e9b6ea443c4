#pragma once
// Connection strings ("DSN=sales;UID=ann;") and installer attribute lists ("A=1\0B=2\0\0"), and
// the data-source keys of odbc.ini that stand in for keys a connection string leaves out.
//
// Grammar of the ";" form: items separated by ";", empty items skipped; an item is key "=" value;
// a value that starts with "{" runs to the matching "}" ("}}" is a literal "}") and may hold ";".
// Keys match as a whole, ignoring ASCII case. Nothing is trimmed from keys or values.
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "framework/Odbc.h"

namespace tarnwell {

// Key to value; byte-wise key order; the first occurrence of a key is kept. Values are held
// without their braces.
using ConnectionStringMap = std::map<std::string, std::string>;

// The value of `key` in a connection text; empty when absent. The first item whose whole key
// matches wins.
[[nodiscard]] std::string getConnectionStringValue(std::string_view text, std::string_view key);
[[nodiscard]] std::string getConnectionStringValue(const std::string& text, const char16_t* key);
// The value of every item of a ";"-form text whose key, blanks around it ignored, matches `key`, in
// their order: what another reader of the text (the Driver Manager) may take for the key's value.
[[nodiscard]] std::vector<std::string> getConnectionStringValues(std::string_view text, std::string_view key);
// `length` in units or SQL_NTS. An explicit length that runs past a NUL selects the list form
// (items ended by NUL, the list by an empty item) unless the text before that NUL holds a ";".
[[nodiscard]] std::string getConnectionStringValueW(const SQLWCHAR* text, SQLINTEGER length, const char16_t* key);
// Same for a narrow text with an explicit length.
[[nodiscard]] std::string getConnectionStringValue(const SQLCHAR* text, SQLINTEGER length, std::string_view key);

// The key's value in the data source's odbc.ini section: from the user scope when the data
// source is defined there (it has a "Driver" key), else from the system scope, as the Driver
// Manager finds it. Empty when absent. The installer's configuration mode is restored.
[[nodiscard]] std::string getDsnValue(const std::string& dataSource, std::string_view key);
[[nodiscard]] std::string getDsnValue(const std::string& dataSource, const char16_t* key);

// One ";"-form text from a ";"-form text or an attribute list. A text given with SQL_NTS, or
// whose length holds no NUL, comes back unchanged; otherwise every non-empty item is followed
// by ";".
[[nodiscard]] std::string toConnectionString(const SQLCHAR* text, SQLINTEGER length);
[[nodiscard]] std::string toConnectionStringW(const SQLWCHAR* text, SQLINTEGER length);

// A ";"-form copy for the trace: every item whose key (blanks around it ignored) begins with "PWD"
// or is "PASSWORD" reads "PWD=****;" (braced values included), any other key that holds "password"
// reads "<key>=****;", and a value that is keyword=value text of its own (SSLOPTIONS) shows ****
// for every keyword there that holds "password" (or, when it does not read as such text, nothing from
// the first "password" on). Every other item is followed by ";".
[[nodiscard]] std::string maskPasswords(const SQLCHAR* text, SQLINTEGER length);
[[nodiscard]] inline std::string maskPasswords(std::string_view text) {
  return maskPasswords(reinterpret_cast<const SQLCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size()));
}
[[nodiscard]] std::string maskPasswordsW(const SQLWCHAR* text, SQLINTEGER length);
// A free text (a failure message) with the values of the connection-string items it quotes
// hidden: wherever a password key (as maskPasswords knows them) stands right before "=", its value
// reads ****, up to the next ";" that is not inside braces or quotes (a value may hold a line
// break, and libpq's keyword=value text has no ";": all of it goes). Everything else, "password" in
// the words of a message included, stays.
[[nodiscard]] std::string maskPasswordValues(std::string_view text);

// PWD itself, the keys that start with it, and every key whose name holds "password" in any case
// (SSLPASSWORD, KeyPassword...); blanks around the key are ignored.
[[nodiscard]] bool isPasswordKey(std::string_view key);
// Whether keyword=value text (libpq's syntax, as in SSLOPTIONS) sets a keyword that holds "password"
// in any case; text that does not read as such counts when "password" stands anywhere in it.
[[nodiscard]] bool holdsPasswordKeyword(std::string_view options);
// That text as the trace shows it: the value of every keyword that holds "password" reads ****.
[[nodiscard]] std::string maskPasswordKeywords(std::string_view options);

// Parses into `map`: key = text before the first "=" (leading "=" skipped; an item of only "="
// is skipped), value = everything after it (braces removed). An item without "=" gives its text
// as key and an empty value.
void parseConnectionString(const SQLCHAR* text, SQLINTEGER length, ConnectionStringMap& map);
inline void parseConnectionString(std::string_view text, ConnectionStringMap& map) {
  parseConnectionString(reinterpret_cast<const SQLCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size()), map);
}

// A value as it can follow "KEY=" in a connection string and come back whole: unchanged when plain,
// else in braces with every "}" doubled (a value holding ";", "{" or "}", or beginning or ending with
// a blank, would otherwise end early, be trimmed, or let its text add items of its own).
[[nodiscard]] std::string connectionStringItemValue(std::string_view value);

// Every entry in map order as key=value; values holding ";" or starting with "{" are braced.
[[nodiscard]] std::string buildConnectionString(const ConnectionStringMap& map);
// Parses, sets the first entry whose key matches ignoring ASCII case (else adds the key as given),
// and rebuilds in map order.
[[nodiscard]] std::string setConnectionStringValue(const std::string& text, const std::string& key,
                                                   const std::string& value);

// Length in bytes / units of an attribute list up to and including the empty item that ends it.
[[nodiscard]] std::size_t attributeListLength(const char* list) noexcept;
[[nodiscard]] std::size_t attributeListLength(const char16_t* list) noexcept;

}  // namespace tarnwell
