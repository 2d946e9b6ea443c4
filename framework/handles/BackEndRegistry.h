#pragma once
// Which connection class serves a data source. Driver identification (Environment::identifyDriver)
// finds the data source's "Type" value; this table turns it into a connection. The framework knows
// no back end: the table is filled above it (driver/BackEnds.cpp) and handed to every environment
// the driver's exports create. A back end joins by adding one entry there.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwell {

class Connection;
class Environment;

class BackEndRegistry {
 public:
  // Makes the connection the client will talk to (the front over a new back-end connection) on
  // `environment`. Allocation failure throws.
  using Factory = std::unique_ptr<Connection> (*)(Environment* environment);

  // `upperType` is matched against the data source's Type upper-cased (ASCII). The empty type
  // names the fallback: the back end of every Type that no entry names, an empty one included.
  void add(std::string upperType, Factory factory);

  // The factory for a Type (already upper-cased); the fallback when no entry names it; null when
  // there is neither.
  [[nodiscard]] Factory find(std::string_view upperType) const noexcept;
  // Whether an entry other than the fallback names this Type.
  [[nodiscard]] bool names(std::string_view upperType) const noexcept;

 private:
  std::vector<std::pair<std::string, Factory>> entries_;
  Factory fallback_ = nullptr;
};

}  // namespace tarnwell
