#pragma once

namespace tarnvik {

// The telnet gateway's side of Run and Stop: one listening port per channel.
class ListenPorts {
 public:
  static constexpr int kCannotCreate = -1;
  static constexpr int kCannotListen = -2;

  virtual ~ListenPorts() = default;
  // 0 when the port listens; kCannotCreate or kCannotListen with the system's error
  // code in error.
  virtual int OpenListenPort(int channel, int port, int& error) = 0;
  // Stop: lets go of the channel's remote user, then closes its listener.
  virtual void ResetChannel(int channel) = 0;
};

// Until the gateway exists: every port opens, nothing listens.
class NoListenPorts : public ListenPorts {
 public:
  int OpenListenPort(int, int, int& error) override {
    error = 0;
    return 0;
  }
  void ResetChannel(int) override {}
};

}  // namespace tarnvik
