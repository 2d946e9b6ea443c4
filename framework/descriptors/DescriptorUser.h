#pragma once
// A statement that uses an application-allocated descriptor as its APD or ARD. When the client frees
// the descriptor, it tells each user, which falls back to its implicit one; descriptors stand below
// the statements and know them only as this.
namespace tarnwell {

class Descriptor;

class DescriptorUser {
 public:
  virtual void releaseAppDescriptor(Descriptor* descriptor) noexcept = 0;

 protected:
  ~DescriptorUser() = default;
};

}  // namespace tarnwell
