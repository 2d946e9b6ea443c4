// The statement and descriptor factories of the connection base. Every connection class of the
// driver overrides createStatement with its own statement class; the base answers null, which
// the allocating export reports as an error on the connection handle.
#include "framework/Connection.h"

namespace tarnwell {

Statement* Connection::createStatement() { return nullptr; }

// Explicitly allocated descriptors are made here once the descriptor class is linked in.
Descriptor* Connection::createDescriptor() { return nullptr; }

}  // namespace tarnwell
