#pragma once

namespace tarnvik {

// Link states of a remote user's session and of a listening port. There is no value 3.
inline constexpr int LINK_IDLE = 0;
inline constexpr int LINK_LISTENING = 1;
inline constexpr int LINK_CONNECTED = 2;
inline constexpr int LINK_FAILED = 4;

// Results of looking up an authentication code.
inline constexpr int AUTH_NO_FILE = 2;
inline constexpr int AUTH_NO_MATCH = 1;
inline constexpr int AUTH_OK = 0;
inline constexpr int AUTH_NOT_ALLOWED = -1;
inline constexpr int AUTH_BAD_CHANNEL = -2;

}  // namespace tarnvik
