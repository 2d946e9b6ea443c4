// The statement and descriptor factories of the connection base. Every connection class of the
// driver overrides createStatement with its own statement class; the base makes a plain
// Statement, which executes nothing.
#include "framework/handles/Connection.h"
#include "framework/descriptors/Descriptor.h"
#include "framework/handles/Statement.h"

namespace tarnwell {

std::unique_ptr<Statement> Connection::createStatement() { return std::make_unique<Statement>(this); }

// SQLAllocHandle(SQL_HANDLE_DESC): a descriptor of kind 0, owned by its handle.
std::unique_ptr<Descriptor> Connection::createDescriptor() {
  return std::make_unique<Descriptor>(this, kDescriptorAllocated);
}

}  // namespace tarnwell
