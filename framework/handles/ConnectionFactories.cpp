// The descriptor factory of the connection base. Statements are the connection class's own
// (ConnectionBackEnd::createStatement): only it knows the class that runs texts on its server.
#include "framework/handles/Connection.h"
#include "framework/descriptors/Descriptor.h"

namespace tarnwell {

// SQLAllocHandle(SQL_HANDLE_DESC): a descriptor of kind 0, owned by its handle.
std::unique_ptr<Descriptor> Connection::createDescriptor() {
  return std::make_unique<Descriptor>(this, kDescriptorAllocated);
}

}  // namespace tarnwell
