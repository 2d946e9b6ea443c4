#pragma once
// The connection handles this driver has handed out and not yet freed, and the last ones freed.
//
// unixODBC ends an environment's transactions (SQLEndTran on the environment handle) by calling
// SQLEndTran on each of its connections in turn, on the thread that asked, without holding off the
// other threads: one of them may be disconnecting and freeing a connection of that walk at the same
// moment, and the walk goes on naming a connection's handle for a while after this driver freed it
// (until that connection of the Driver Manager's is made again). So SQLEndTran and SQLTransact on a
// connection hold its handle here for the call: its freeing waits until no call holds it; a handle
// freed a moment ago holds no transaction, and ending it succeeds without reaching freed memory;
// anything else answers SQL_INVALID_HANDLE. The allocator soon hands a freed address to the next
// connection allocated (the Driver Manager makes the driver's connection again at each connect): a
// handle at such an address that is not connected yet answers the late call for its predecessor,
// which held no transaction any more. No other call needs this: the Driver Manager calls nothing
// else on another thread's connection.
#include "framework/handles/ConnectionProxy.h"
#include "framework/Odbc.h"

namespace tarnwell {

class ConnectionHandles {
 public:
  // One call's hold of a handle: the live connection it names (null for none), or that it names one
  // freed a moment ago.
  class Hold {
   public:
    Hold(ConnectionProxy* proxy, bool freed, bool reused = false) noexcept
        : proxy_(proxy), freed_(freed), reused_(reused) {}
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

    [[nodiscard]] ConnectionProxy* get() const noexcept { return proxy_; }
    [[nodiscard]] bool freed() const noexcept { return freed_; }
    // The live connection sits where one freed a moment ago sat.
    [[nodiscard]] bool reused() const noexcept { return reused_; }

   private:
    ConnectionProxy* proxy_;
    bool freed_;
    bool reused_;
  };

  // A handle the client has just been given. Allocation failure throws.
  static void add(ConnectionProxy* proxy);
  // Before the handle's object is deleted: no new call can hold it from here on, and this returns
  // once the calls that hold it have ended. Nothing for a handle that is not listed.
  static void remove(SQLHANDLE handle) noexcept;
  [[nodiscard]] static Hold hold(SQLHANDLE handle) noexcept;
  // The connection a call acts on: the held one, or for a handle never listed here (an object the
  // client did not get from SQLAllocHandle) whatever the handle's own check finds.
  [[nodiscard]] static ConnectionProxy* target(const Hold& held, SQLHANDLE handle) noexcept;
};

}  // namespace tarnwell
