// The part of a descriptor that its records see.
#include "framework/descriptors/DescriptorContext.h"

#include "framework/trace/TraceStream.h"
#include "framework/trace/TraceTarget.h"

namespace tarnwell {

// The trace target, tracing flag and diagnostics owner are read once here. A null connection
// leaves tracing off and the diagnostics without an owner.
DescriptorContext::DescriptorContext(DescriptorConnection* connection, SQLINTEGER kind) noexcept
    : connection_(connection),
      trace_(connection ? connection->getTraceTarget() : nullptr),
      tracing_(trace_ && trace_->isTracing()),
      diagnostics_(connection ? connection->getDiagnosticOwner() : nullptr),
      kind_(kind) {}

// Needs a trace target; unlike traceLine, it does not check for one.
TraceStream& DescriptorContext::getTraceStream() const { return trace_->getTraceStream(); }

void DescriptorContext::traceLine(std::string_view line) const {
  if (tracing_) trace_->getTraceStream().writeLine(line);
}

void DescriptorContext::readConversionSettings() noexcept {
  ConversionSettings s;
  if (connection_) {
    s.databaseCodePage = connection_->getDatabaseCodePage();
    s.receiveCodePage = connection_->getReceiveCodePage();
  }
  if (tracing_) s.trace = &trace_->getTraceStream();
  conversionSettings_ = s;
  // Caches copiesText's answer for SQL_VARCHAR into SQL_C_CHAR under the settings just taken.
  copiesCharactersAsIs_ = copiesText(false, SQL_VARCHAR, SQL_C_CHAR, s);
}

}  // namespace tarnwell
