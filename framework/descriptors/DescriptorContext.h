#pragma once
// What a descriptor's records see of their descriptor: its kind, its connection, the trace switch
// and its diagnostics. The descriptor is one; the records hold a pointer to this part only, so they
// need nothing of the descriptor's operations and the per-cell questions stay plain member reads.
#include <cstdint>
#include <string_view>

#include "framework/descriptors/DescriptorConnection.h"
#include "framework/descriptors/ValueConversion.h"
#include "framework/diagnostics/DiagnosticHeader.h"
#include "framework/Odbc.h"

namespace tarnwell {

class TraceStream;
class TraceTarget;

// Descriptor kinds.
inline constexpr SQLINTEGER kDescriptorAllocated = 0;  // SQLAllocHandle(SQL_HANDLE_DESC)
inline constexpr SQLINTEGER kDescriptorApd = 1;
inline constexpr SQLINTEGER kDescriptorArd = 2;
inline constexpr SQLINTEGER kDescriptorIpd = 3;
inline constexpr SQLINTEGER kDescriptorIrd = 4;

class DescriptorContext {
 public:
  // `connection` may be null only where nothing traces and no connection setting is asked.
  DescriptorContext(DescriptorConnection* connection, SQLINTEGER kind) noexcept;
  DescriptorContext(const DescriptorContext&) = delete;
  DescriptorContext& operator=(const DescriptorContext&) = delete;

  // The trace switch is the environment's, fixed when the environment was made; kept here so
  // that the per-cell path tests one flag.
  [[nodiscard]] bool isTracing() const noexcept { return tracing_; }
  [[nodiscard]] TraceStream& getTraceStream() const;
  void traceLine(std::string_view line) const;
  // The environment's trace, for the trace frames of the descriptor handle; null without a connection.
  [[nodiscard]] TraceTarget* getTraceTarget() const noexcept { return trace_; }

  [[nodiscard]] DescriptorConnection* getConnection() const noexcept { return connection_; }
  [[nodiscard]] DiagnosticHeader& getDiagnosticHeader() noexcept { return diagnostics_; }
  [[nodiscard]] SQLINTEGER getKind() const noexcept { return kind_; }
  [[nodiscard]] bool isImplementation() const noexcept { return kind_ == kDescriptorIpd || kind_ == kDescriptorIrd; }

  // What the value conversion needs of the connection: read when the descriptor is made and again
  // by the statement for each result, so that converting a cell asks the connection nothing.
  [[nodiscard]] const ConversionSettings& conversionSettings() const noexcept { return conversionSettings_; }
  void readConversionSettings() noexcept;
  // Whether, under those settings, a text that is not binary reaches a character buffer byte for
  // byte with nothing traced (copiesText): answered once per reading, not per cell.
  [[nodiscard]] bool copiesCharactersAsIs() const noexcept { return copiesCharactersAsIs_; }

 protected:
  ~DescriptorContext() = default;

  DescriptorConnection* connection_;
  TraceTarget* trace_;
  bool tracing_;
  DiagnosticHeader diagnostics_;
  SQLINTEGER kind_;
  ConversionSettings conversionSettings_;
  bool copiesCharactersAsIs_ = copiesText(false, SQL_VARCHAR, SQL_C_CHAR, ConversionSettings{});
};

}  // namespace tarnwell
