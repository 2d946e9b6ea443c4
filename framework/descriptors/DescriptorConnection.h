#pragma once
// What a descriptor needs of the connection it was made on: the environment's trace and
// diagnostics owner, the code pages of its values, the names in its diagnostics, and the default C
// type of an SQL type. The connection implements it; descriptors stand below the handles and reach
// them only through this.
#include "framework/Odbc.h"
#include "framework/text/TextEncoding.h"

namespace tarnwell {

class DiagnosticOwner;
class TraceTarget;

class DescriptorConnection {
 public:
  virtual ~DescriptorConnection() = default;

  // The environment's trace and diagnostics owner; null when the connection has no environment.
  [[nodiscard]] virtual TraceTarget* getTraceTarget() const noexcept = 0;
  [[nodiscard]] virtual DiagnosticOwner* getDiagnosticOwner() const noexcept = 0;
  // The environment's SQL_ATTR_OUTPUT_NTS.
  [[nodiscard]] virtual bool getOutputNts() const = 0;

  [[nodiscard]] virtual CodePage getDatabaseCodePage() = 0;
  [[nodiscard]] virtual CodePage getReceiveCodePage() = 0;
  [[nodiscard]] virtual const char* getNativeDbmsName() = 0;
  [[nodiscard]] virtual const char* getDataSourceName() = 0;
  [[nodiscard]] virtual SQLSMALLINT getDefaultCType(SQLSMALLINT sqlType) = 0;
};

}  // namespace tarnwell
