// Keying through a rigctld that shares the rig, the setting as an operator writes it:
// Hamlib's network rig (model 2) talking to a real rigctld in front of the dummy rig.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "ptt/hamlib_ptt.h"
#include "ptt/ptt_line.h"

// The environment is handed on to the spawned daemon; POSIX leaves it to the program to declare
// this variable.
extern char** environ;

namespace tarnvik {
namespace {

// A loopback port nothing listens on, below the kernel's ephemeral ports: one the kernel
// handed out could go to another program's client before rigctld binds it.
int FreePort() {
  for (int attempt = 0; attempt < 500; ++attempt) {
    const int port = 12000 + (static_cast<int>(getpid()) * 31 + attempt * 7) % 8000;
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool free = bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    if (free) return port;
  }
  return 0;
}

// Asked of the kernel, not by connecting: rigctld's handler of a probe that hangs up at
// once can reset the next client's connection (Hamlib's race, not the station's).
bool Listening(int port) {
  std::ifstream table("/proc/net/tcp");
  char wanted[16];
  std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    if (fields >> slot >> local >> remote >> state && local == wanted && state == "0A") return true;
  }
  return false;
}

// rigctld with the dummy rig, keyed by CAT, on a port of its own.
class Rigctld {
 public:
  Rigctld() : port_(FreePort()) {
    const std::string portText = std::to_string(port_);
    const char* argv[] = {"rigctld", "-m", "1", "-P", "RIG", "-T", "127.0.0.1", "-t", portText.c_str(), nullptr};
    if (posix_spawnp(&pid_, "rigctld", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    for (int i = 0; pid_ > 0 && i < 250 && !(listening_ = Listening(port_)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ~Rigctld() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  bool Running() const { return pid_ > 0 && listening_; }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int port_;
  pid_t pid_ = -1;
  bool listening_ = false;
};

// rigctl's answer to "t" (get PTT): "1" keyed, "0" not.
std::string PttAsRigctlSees(const std::string& address) {
  // Error output is discarded, so a failing rigctl gives an empty answer that matches neither "1"
  // nor "0".
  const std::string command = "rigctl -m 2 -r " + address + " t 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "no rigctl";
  char buffer[64] = {};
  const bool got = fgets(buffer, sizeof buffer, pipe) != nullptr;
  pclose(pipe);
  std::string answer = got ? buffer : "";
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
  return answer;
}

TEST(RigctldPtt, TheNetworkRigKeysTheRigBehindRigctld) {
  Rigctld daemon;
  if (!daemon.Running()) GTEST_SKIP() << "rigctld (libhamlib-utils) is not installed";
  PttSetting setting;
  std::string error;
  ASSERT_TRUE(ParsePttSetting("hamlib:2:" + daemon.Address(), setting, error)) << error;
  // The address has a colon of its own, which must not be taken for the start of a baud rate.
  EXPECT_EQ(setting.port, daemon.Address());
  std::unique_ptr<PttLine> line = MakePttLine(setting);
  // ReadBack is called through HamlibPtt, so the line is cast back to the type behind the
  // interface.
  auto* rig = dynamic_cast<HamlibPtt*>(line.get());
  ASSERT_NE(rig, nullptr);
  for (int cycle = 0; cycle < 2; ++cycle) {
    SCOPED_TRACE(cycle);
    ASSERT_TRUE(line->Key(true, error)) << error;
    bool keyed = false;
    ASSERT_TRUE(rig->ReadBack(keyed, error)) << error;
    EXPECT_TRUE(keyed);
    // A separate process asks the daemon, so the answer does not rest on what the line believes
    // about itself.
    EXPECT_EQ(PttAsRigctlSees(daemon.Address()), "1");
    ASSERT_TRUE(line->Key(false, error)) << error;
    // Asked afresh, as another program sharing the rig sees it.
    EXPECT_EQ(PttAsRigctlSees(daemon.Address()), "0");
  }
}

TEST(RigctldPtt, ARigctldThatIsNotThereFailsWithTheAddress) {
  // FreePort has closed its socket again, so connecting to this port should be refused.
  const std::string address = "127.0.0.1:" + std::to_string(FreePort());
  HamlibPtt line(2, address, 0);
  std::string error;
  EXPECT_FALSE(line.Key(true, error));
  // Searching backwards from position 0 can only match at the start, which makes this a prefix
  // test.
  EXPECT_EQ(error.rfind("Hamlib rig 2 on " + address + ": ", 0), 0u) << error;
  EXPECT_FALSE(line.Keyed());
}

}  // namespace
}  // namespace tarnvik
