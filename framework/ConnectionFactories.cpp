// The statement and descriptor factories of the connection base. Every connection class of the
// driver overrides createStatement with its own statement class; the base answers null, which
// the allocating export reports as an error on the connection handle.
#include "framework/Connection.h"
#include "framework/Descriptor.h"

namespace tarnwell {

Statement* Connection::createStatement() { return nullptr; }

// SQLAllocHandle(SQL_HANDLE_DESC): a descriptor of kind 0, owned by its handle.
Descriptor* Connection::createDescriptor() { return new Descriptor(this, kDescriptorAllocated); }

}  // namespace tarnwell
