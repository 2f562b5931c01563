// Every operation that brings a carrier on or a mode back, queued by the channel layer,
// rendered and read back by the test receiver: nothing may read as a character but the
// text that was sent.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "channel/channel_control.h"
#include "engine/channel_source.h"
#include "psk_demod.h"
#include "signal/codes.h"
#include "signal_fixtures.h"

namespace tarnvik {
namespace {

constexpr double kFrequency = 1300.0;

struct PskMode {
  int code;
  int slotSubSteps;  // the receiver's slot grid
  bool qpsk;
  const char* name;
};
constexpr PskMode kModes[] = {{MODE_BPSK, 256, false, "BPSK"},       {MODE_QPSK, 256, true, "QPSK"},
                              {MODE_BPSK63, 128, false, "BPSK63"},   {MODE_QPSK63, 128, true, "QPSK63"},
                              {MODE_BPSK125, 64, false, "BPSK125"}, {MODE_QPSK125, 64, true, "QPSK125"}};

// A channel on the air: the channel layer in front of one generator, everything it
// renders kept for the receiver.
struct Air : ChannelSource {
  Air(int rate, const PskMode& mode) : channel(rate, kFrequency), mode(mode), control(0, [](const std::string&) {}) {
    channel.generator.SetHomeMode(mode.code);
    channel.generator.SetLock(LOCK_FREE);
    control.Attach(this, ChannelRun{mode.code, "N0CALL"});
  }
  SignalChannel* Channel(int j) const noexcept override {
    return j == 0 ? const_cast<SignalChannel*>(&channel.generator) : nullptr;
  }

  void Play(double seconds) {
    const auto y = channel.Render(seconds);
    signal.insert(signal.end(), y.begin(), y.end());
  }
  // Until everything queued is on the air, then a little more.
  void PlayOut(double after = 1.0) {
    while (channel.generator.Queued() > 0) Play(0.5);
    Play(after);
  }

  std::string Received() const {
    return mode.qpsk
               ? testkit::ReceiveQpsk(signal, channel.rate, kFrequency, testkit::kCarrierPeak, mode.slotSubSteps)
               : testkit::ReceiveBpsk(signal, channel.rate, kFrequency, testkit::kCarrierPeak, mode.slotSubSteps);
  }

  testkit::Channel channel;
  PskMode mode;
  ChannelControl control;
  std::vector<double> signal;
};

// A schedule's tick with a file to send, as ScheduleTick and SendNext queue it.
std::string Schedule(Air& air, const std::string& header, const std::string& body) {
  air.control.StartTransmission();
  air.control.SendFile({header, body});
  air.PlayOut();
  return "\r\n" + header + "\r\n" + body;
}

std::string Type(Air& air, const std::string& text) {
  air.control.SendText(text);
  air.PlayOut();
  return text;
}

struct PreambleCase {
  const char* name;
  // Runs the operations and returns the text they put on the air.
  std::function<std::string(Air&)> run;
};

const PreambleCase kCases[] = {
    {"a schedule starts a fresh channel", [](Air& a) { return Schedule(a, "hdr one", "news"); }},
    {"a schedule starts again on a channel idling after its file",
     [](Air& a) {
       std::string text = Schedule(a, "hdr one", "news");
       return text + Schedule(a, "hdr two", "wx");
     }},
    {"a schedule starts a channel switched off after its file",
     [](Air& a) {
       std::string text = Schedule(a, "hdr one", "news");
       a.control.SwitchOffAfterQueued();
       a.PlayOut();
       return text + Schedule(a, "hdr two", "wx");
     }},
    {"TX ON by hand, then the schedule",
     [](Air& a) {
       a.control.SwitchOn();
       a.PlayOut();
       return Schedule(a, "hdr one", "news");
     }},
    {"TX OFF and TX ON by hand between files",
     [](Air& a) {
       std::string text = Schedule(a, "hdr one", "news");
       a.control.SwitchOffNow();
       a.PlayOut();
       a.control.SwitchOn();
       a.PlayOut();
       return text + Schedule(a, "hdr two", "wx");
     }},
    {"a remote user's welcome", [](Air& a) {
       a.control.WelcomeRemoteUser();
       return Type(a, "\nhello");
     }},
    {"TX ON by hand while a remote user's carrier idles",
     [](Air& a) {
       a.control.WelcomeRemoteUser();
       std::string text = Type(a, "\nhi");
       a.control.SwitchOn();
       a.PlayOut();
       return text + Type(a, " there");
     }},
    {"a schedule tick with nothing to send between a remote user's words",
     [](Air& a) {
       a.control.WelcomeRemoteUser();
       std::string text = Type(a, "\nhi");
       a.control.StartTransmission();
       a.Play(0.2);
       return text + Type(a, " there");
     }},
    {"the return to the mode after the identification",
     [](Air& a) {
       std::string text = Schedule(a, "hdr one", "news");
       a.control.SendStationId();
       a.PlayOut();
       return text + "\n\n" + Schedule(a, "hdr two", "wx");
     }},
    {"a remote user's sign-off, then the schedule",
     [](Air& a) {
       a.control.WelcomeRemoteUser();
       std::string text = Type(a, "\nbye");
       a.control.SignOffRemoteUser();
       a.PlayOut();
       return text + "\n\n" + Schedule(a, "hdr one", "news");
     }},
};

TEST(Preamble, NothingButTheTextSentReadsAsCharacters) {
  for (const PskMode& mode : kModes) {
    for (int rate : {8000, 44100}) {
      for (const PreambleCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.name << ", " << mode.name << " at " << rate);
        Air air(rate, mode);
        const std::string sent = c.run(air);
        EXPECT_EQ(air.Received(), sent);
      }
    }
  }
}

}  // namespace
}  // namespace tarnvik
