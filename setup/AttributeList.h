#pragma once
// A data source's attribute list: key=value items in order. The installer hands it over as items
// each ended by a NUL and the list by an empty item ("DSN=a\0Server=h\0\0"); the setup writes each
// item as one odbc.ini key and connects with it as a connection string.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

struct Attribute {
  std::string key;
  std::string value;
  bool operator==(const Attribute&) const = default;
};

class AttributeList {
 public:
  AttributeList() = default;
  AttributeList(std::initializer_list<Attribute> items) : items_(items) {}

  // The whole list, up to its empty item; null gives an empty list. An item splits at its first "=";
  // an item without "=" is a key with an empty value.
  [[nodiscard]] static AttributeList fromNulList(const char* list);
  [[nodiscard]] static AttributeList fromNulList(const char16_t* list);
  // A ";"-separated connection string; braced values ("{a;b}") are one value.
  [[nodiscard]] static AttributeList fromConnectionString(std::string_view text);

  [[nodiscard]] const std::vector<Attribute>& items() const noexcept { return items_; }
  [[nodiscard]] bool empty() const noexcept { return items_.empty(); }
  // The first item whose key matches ignoring ASCII case (odbc.ini keys are case-insensitive).
  [[nodiscard]] const Attribute* find(std::string_view key) const noexcept;
  // Its value, empty when absent.
  [[nodiscard]] std::string value(std::string_view key) const;
  void add(std::string key, std::string value) { items_.push_back({std::move(key), std::move(value)}); }
  // Replaces the first matching item's value, else adds the item.
  void set(std::string_view key, std::string value);

  // Items each ended by a NUL, then the empty item.
  [[nodiscard]] std::string toNulList() const;
  [[nodiscard]] std::u16string toNulListW() const;
  // key=value; items; values that would not read back as one value are braced.
  [[nodiscard]] std::string toConnectionString() const;

  bool operator==(const AttributeList&) const = default;

 private:
  std::vector<Attribute> items_;
};

// One key=value; item for a connection string. The value is braced ("}" doubled inside) when it holds
// ";", "{" or "}", or begins or ends with a blank, so that every parser reads it back whole.
void appendConnectionItem(std::string& out, std::string_view key, std::string_view value);

}  // namespace tarnwell
