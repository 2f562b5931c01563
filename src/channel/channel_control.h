#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "channel/sequences.h"

namespace tarnvik {

class ChannelSource;
class SignalChannel;

// What a channel takes from its run when the station starts one.
struct ChannelRun {
  int homeMode = 0;      // the channel's mode in this run
  std::string callsign;  // the identification's call sign (read-only while running)
  bool rsid = false;     // the mode's RSID before each file and a remote user's first text
};

// One channel as the station logic sees it: the named operations that change what it
// sends. Only this layer and signal/ know the control codes behind them. Window thread.
//
// A transmission goes into the channel's ring when it fits; what does not fit waits in
// the channel's backlog, in order, and Feed moves it on as the engine drains the ring
// (the engine posts a low-water notice). Nothing here ever waits. A transmission is
// taken whole or not at all: one that would take the backlog past its bound is refused,
// and nothing accepted before is lost. The first refusal is logged; the ones after it
// are counted until the backlog drains (or is dropped), and then told in one line. Every operation returns false
// when the channel has no running engine (its text is dropped) or refused it.
class ChannelControl {
 public:
  static constexpr std::size_t kBacklogBytes = 4 * 1024 * 1024;
  static constexpr std::size_t kBacklogEntries = kBacklogBytes / sizeof(std::int32_t);
  using LogFunction = std::function<void(const std::string& line)>;
  // Who is sending, for the record of the air. A writer's typing goes on in the passage
  // their last typing began (merges); a file or an identification is a passage of its own.
  struct Speaker {
    std::string source;
    bool merges = false;
  };
  // Entries first..last of the channel's queue, text among them, came from the speaker.
  using ClaimFunction =
      std::function<void(int channel, std::uint64_t first, std::uint64_t last, const Speaker& speaker)>;

  // What the channel takes while one lives is the speaker's; the one before speaks again
  // after it.
  class Speaking {
   public:
    Speaking(ChannelControl& channel, std::string source, bool merges = false)
        : channel_(channel), before_(std::exchange(channel.speaker_, Speaker{std::move(source), merges})) {}
    ~Speaking() { channel_.speaker_ = std::move(before_); }
    Speaking(const Speaking&) = delete;
    Speaking& operator=(const Speaking&) = delete;

   private:
    ChannelControl& channel_;
    Speaker before_;
  };

  ChannelControl(int channel, LogFunction log);
  ChannelControl(const ChannelControl&) = delete;
  ChannelControl& operator=(const ChannelControl&) = delete;

  int Channel() const { return channel_; }
  // Every transmission with text in it, as it is taken.
  void SetClaims(ClaimFunction claims) { claims_ = std::move(claims); }

  // The station at Run: the engine whose channel this is. At Stop: none, and whatever
  // waits is dropped.
  void Attach(ChannelSource* engine, ChannelRun run);
  void Detach();
  // The engine has set the channel up and not yet released it.
  bool Available() const;
  const ChannelRun& Run() const { return run_; }
  // The status the engine last took (STATUS_OFF without an engine), and the window
  // thread's own transitions of it.
  int Status() const;
  void SetStatus(int status);
  // A file or identification holds the channel until the engine is past it.
  bool Busy() const;
  // Entries waiting for room in the ring.
  std::size_t Backlog() const { return backlog_.size(); }
  // Entries not yet sent: the ring's and the backlog's.
  std::size_t Queued() const;

  // The schedule's start of a transmission: the channel's mode, a reversal, on.
  bool StartTransmission();
  // The operator switched the channel on by hand.
  bool SwitchOn();
  // The operator switched the channel off: silent at once, everything queued and
  // waiting dropped, then off.
  void SwitchOffNow();
  // Drops everything queued and waiting, and frees the channel's lock; what is sent
  // afterwards goes out.
  void Clear();
  // Status on (TX ON set, the channel's mode) once the engine reaches it.
  bool MarkOn();
  // Off once the engine reaches it, the carrier going after what was queued.
  bool MarkOff();
  // Off, then an empty slot: the end of a wrapped-up channel.
  bool SwitchOffAfterQueued();
  // One reversal (a key-up slot in CW).
  bool Idle();
  // The carrier off behind what is queued.
  bool CarrierOff();
  // A transmit file with its header, the mode's RSID ahead when the run has it on; the
  // channel is busy until the engine is past it.
  bool SendFile(const FileTransmission& file);
  // Text for the air (a remote user's typing, after the text macros).
  bool SendText(std::string_view bytes);
  // A remote user's first text since logging in: the mode's RSID ahead when the run has
  // it on.
  bool SendFirstText(std::string_view bytes);
  // The call sign in Morse between two passages of the channel's mode.
  bool SendStationId();
  // A remote writer's text found the channel off: a preamble, on. The channel counts as
  // welcomed from then until the engine has switched it on (or off again behind it), so
  // that text right behind is not welcomed twice.
  bool WelcomeRemoteUser();
  bool Welcoming() const { return welcomeAt_.has_value(); }
  // A logged-in remote user left: a steady carrier, the identification, then off,
  // behind whatever is queued. The channel is closing until the engine takes that off.
  bool SignOffRemoteUser();
  // A sign-off is on its way: nothing is to start the channel again before it is done,
  // or the channel would come back on behind its own off.
  bool Closing() const { return closingAt_.has_value(); }
  // The engine switched the channel off (its TX ON went clear); the sign-off is done
  // when that was its off.
  void SwitchedOff();
  // The engine switched the channel on (its TX ON is set).
  void SwitchedOn();

  // The plan changed during the run: the channel's next switch-on is in this mode, and
  // a frequency (when given) holds from the engine's next block.
  bool ChangePlan(int mode, std::optional<double> frequency);

  // Moves what waits into the ring, as far as it fits.
  void Feed();

  // Transmissions refused since the backlog last drained, and their entries.
  std::size_t RefusedTransmissions() const { return refusedTransmissions_; }
  std::size_t RefusedEntries() const { return refusedEntries_; }

 private:
  SignalChannel* Generator() const;
  // All or nothing; lock: the channel's lock goes busy with the transmission.
  bool Submit(const std::vector<int>& entries, bool lock = false);
  void Refuse(std::size_t entries);
  // The backlog drained or was dropped: the refusals after the first are told.
  void EndRefusals();

  const int channel_;
  LogFunction log_;
  ClaimFunction claims_;
  Speaker speaker_;
  ChannelSource* engine_ = nullptr;
  ChannelRun run_;
  std::deque<std::int32_t> backlog_;
  std::optional<std::uint64_t> closingAt_;  // the queue's number of the sign-off's off
  std::optional<std::uint64_t> welcomeAt_;  // the queue's number of the welcome's on
  std::size_t refusedTransmissions_ = 0;
  std::size_t refusedEntries_ = 0;
  std::size_t firstRefused_ = 0;  // the entries of the one refusal logged
  // The queue's number of the next entry submitted.
  std::uint64_t NextNumber() const;
};

}  // namespace tarnvik
