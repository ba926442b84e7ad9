#pragma once
// What the session preamble hands to a session command: the decrypted session record
// and the device key loaded from the path the session names.

#include "state/device_key.h"
#include "state/session_data.h"

namespace quelvar {

struct LoadedSession {
  SessionData session;
  DeviceKey device_key;
};

}  // namespace quelvar
