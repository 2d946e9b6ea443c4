/*
 * Parses ODBC attribute lists into ordered key/value pairs and writes them back out: NUL-separated
 * lists in narrow and UTF-16 form, and semicolon-separated connection strings. Keys match without
 * regard to letter case, and set replaces the first match in place or appends a new pair, so the
 * order of first appearance is kept.
 */
#include "setup/AttributeList.h"

#include <algorithm>

#include "framework/text/ConnectionString.h"
#include "framework/text/TextEncoding.h"
#include "framework/text/TextUtil.h"

namespace tarnwell {

namespace {

Attribute splitItem(std::string_view item) {
  const std::size_t eq = item.find('=');
  // An item without = becomes a key with an empty value; only the first = splits, so "A=b=c" gives
  // key A and value b=c.
  if (eq == std::string_view::npos) return {std::string(item), {}};
  return {std::string(item.substr(0, eq)), std::string(item.substr(eq + 1))};
}

}  // namespace

AttributeList AttributeList::fromNulList(const char* list) {
  AttributeList out;
  if (list == nullptr) return out;
  // The list ends at an empty item, that is, a second NUL in a row; each step moves past the item
  // and its terminator.
  for (const char* item = list; *item != '\0';) {
    const std::string_view text(item);
    out.items_.push_back(splitItem(text));
    item += text.size() + 1;
  }
  return out;
}

AttributeList AttributeList::fromNulList(const char16_t* list) {
  AttributeList out;
  if (list == nullptr) return out;
  for (const char16_t* item = list; *item != u'\0';) {
    const std::size_t units = wideLength(item);
    // UTF-16 items are converted to UTF-8 before splitting, so keys and values are stored as
    // narrow text.
    out.items_.push_back(splitItem(utf16ToString(item, units)));
    item += units + 1;
  }
  return out;
}

AttributeList AttributeList::fromConnectionString(std::string_view text) {
  AttributeList out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == ';') {
      ++pos;
      continue;
    }
    const std::size_t eq = text.find_first_of("=;", pos);
    // A run that reaches ; or the end before any = is a bare key, so "A;B=1" gives A with an empty
    // value, then B.
    if (eq == std::string_view::npos || text[eq] == ';') {
      const std::size_t end = eq == std::string_view::npos ? text.size() : eq;
      out.items_.push_back({std::string(text.substr(pos, end - pos)), {}});
      pos = end;
      continue;
    }
    Attribute item{std::string(text.substr(pos, eq - pos)), {}};
    pos = eq + 1;
    if (pos < text.size() && text[pos] == '{') {
      // A braced value runs to the "}" that is not doubled.
      ++pos;
      while (pos < text.size()) {
        if (text[pos] == '}') {
          // A doubled }} stands for one }, so {a}}b} yields a}b.
          if (pos + 1 < text.size() && text[pos + 1] == '}') {
            item.value += '}';
            pos += 2;
            continue;
          }
          ++pos;
          break;
        }
        item.value += text[pos++];
      }
      // Anything between the closing brace and the next ";" is not part of the value.
      const std::size_t next = text.find(';', pos);
      pos = next == std::string_view::npos ? text.size() : next;
    } else {
      // std::min turns npos into the text's end for the last item.
      const std::size_t end = std::min(text.find(';', pos), text.size());
      item.value = std::string(text.substr(pos, end - pos));
      pos = end;
    }
    out.items_.push_back(std::move(item));
  }
  return out;
}

const Attribute* AttributeList::find(std::string_view key) const noexcept {
  // Only the first case-insensitive match is returned, so a duplicate key later in the list is
  // never seen.
  for (const Attribute& item : items_)
    if (equalsNoCase(item.key, key)) return &item;
  return nullptr;
}

std::string AttributeList::value(std::string_view key) const {
  const Attribute* item = find(key);
  // A missing key and an empty value both give an empty string.
  return item != nullptr ? item->value : std::string();
}

void AttributeList::set(std::string_view key, std::string value) {
  for (Attribute& item : items_) {
    if (equalsNoCase(item.key, key)) {
      item.value = std::move(value);
      return;
    }
  }
  items_.push_back({std::string(key), std::move(value)});
}

std::string AttributeList::toNulList() const {
  std::string out;
  for (const Attribute& item : items_) {
    out += item.key;
    out += '=';
    out += item.value;
    out += '\0';
  }
  // The extra NUL ends the whole list, so an empty list is a single NUL.
  out += '\0';
  return out;
}

std::u16string AttributeList::toNulListW() const {
  std::u16string out;
  for (const Attribute& item : items_) {
    out += utf8ToU16String(item.key);
    out += u'=';
    out += utf8ToU16String(item.value);
    out += u'\0';
  }
  out += u'\0';
  return out;
}

std::string AttributeList::toConnectionString() const {
  std::string out;
  for (const Attribute& item : items_) appendConnectionItem(out, item.key, item.value);
  return out;
}

void appendConnectionItem(std::string& out, std::string_view key, std::string_view value) {
  out += key;
  out += '=';
  // The value goes through connectionStringItemValue, while the key is written as it stands.
  out += connectionStringItemValue(value);
  out += ';';
}

}  // namespace tarnwell
