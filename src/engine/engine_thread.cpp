#include "engine/engine_thread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "engine/card_choice.h"

namespace tarnvik {
namespace {

void RaisePriority() noexcept {
  // Best effort: without the right to raise it the engine runs at normal priority.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -10);
}

}  // namespace

EngineThread::EngineThread(EngineWiring wiring) : wiring_(std::move(wiring)) {}

EngineThread::~EngineThread() {
  RequestStop();
  Join();
}

void EngineThread::Start(const EngineConfig& config) {
  if (thread_.joinable()) return;
  config_ = config;
  drive_.store(config.driveDb);
  for (int j = 0; j < kChannelCount; ++j) frequencies_[j].store(config.channels[j].frequency);
  stopRequested_.store(0);
  while (stopWake_.try_acquire()) {
  }
  stopWoken_.store(false);
  waitingForCard_.store(false);
  ended_.store(false);
  releasing_.store(false);
  finished_.store(false);
  thread_ = std::thread([this] {
    RaisePriority();
    Process();
    finished_.store(true);
    // The last thing the thread does: the window thread may join it from here on.
    if (wiring_.outbox) wiring_.outbox->EngineEnded();
  });
}

void EngineThread::Join() {
  if (thread_.joinable()) thread_.join();
}

void EngineThread::Process() {
  const int rate = config_.sampleRate;
  const int bufferLength = OutputBufferLength(rate);
  EngineOutbox* outbox = wiring_.outbox;

  if (!loop_.AllocateBuffers(wiring_.denyBuffer)) {
    if (outbox) outbox->MessageBox(kOutputMemoryErrorText, EngineEvents::Icon::kError);
    EndFromThread();
    return;
  }

  if (outbox) outbox->CardFieldEnabled(false);
  sound_ = std::make_unique<SoundOutput>(wiring_.output ? wiring_.output() : nullptr, outbox);
  if (const AudioFailure failure = sound_->Open(rate, bufferLength, config_.deviceIndex);
      failure != AudioFailure::kNone) {
    ReportAudioError(failure);
    EndFromThread();
    return;
  }
  Key(true);

  loop_.CreateChannels(config_, outbox);

  std::array<double, kBlockSamples> mix{};
  bool first = true;
  clipReported_ = false;
  for (;;) {
    if (stopRequested_.load()) {
      ReleaseAll();
      return;
    }
    if (first) {
      for (int j = 0; j < kChannelCount; ++j) {
        // The first Update empties the queue for its epoch; what is queued for the
        // channel must come after it, and producers see the channel only then.
        loop_.UpdateChannel(j);
        if (wiring_.beforeFirstBlock) wiring_.beforeFirstBlock(j, loop_.Channel(j), config_.channels[j]);
        channels_[j].store(&loop_.Channel(j), std::memory_order_release);
      }
      first = false;
      // Remote users may come now: what they are given reaches a channel.
      if (outbox) outbox->ChannelsReady();
    }
    loop_.SetDrive(drive_.load(std::memory_order_relaxed));
    for (int j = 0; j < kChannelCount; ++j) loop_.SetFrequency(j, frequencies_[j].load(std::memory_order_relaxed));
    loop_.RenderBlock(mix);
    const MixBlockPeak peak =
        wiring_.monitor ? wiring_.monitor->Publish(mix.data(), kBlockSamples) : PeakOf(mix.data(), kBlockSamples);
    if (outbox) {
      if (peak.clipped && !clipReported_) outbox->OutputClipped(peak.peak);
      if (wiring_.monitor) outbox->MonitorBlockReady();
    }
    clipReported_ = clipReported_ || peak.clipped;
    const int n = sound_->Write(mix.data(), kBlockSamples);
    if (n != kBlockSamples) {
      if (n < 0 && sound_->CanReopen()) {
        // The channels have not moved past this block, which the card keeps.
        if (WaitForCard()) continue;
        ReleaseAll();
        return;
      }
      if (n != 0) ReportAudioError(sound_->failure);
      sound_->Close();
      EndFromThread();
      return;
    }
    progress_.fetch_add(1, std::memory_order_relaxed);
  }
}

bool EngineThread::WaitForCard() {
  EngineOutbox* outbox = wiring_.outbox;
  if (outbox) outbox->CardLost(AudioFailureText(sound_->failure));
  Key(false);
  waitingForCard_.store(true);
  for (int tries = 1;; ++tries) {
    if (!Pause(wiring_.cardRetryUnit * CardRetryUnits(tries))) return false;
    const int device = wiring_.findCard ? wiring_.findCard() : config_.deviceIndex;
    const char* why = kCardAbsentText;
    if (device != kCardAbsent) {
      AudioFailure failure = sound_->Reopen(device);
      if (failure == AudioFailure::kNone) {
        // Keyed while the card plays silence, before what it had not played.
        Key(true);
        failure = sound_->Resume();
        if (failure == AudioFailure::kNone) {
          waitingForCard_.store(false);
          if (outbox) outbox->CardBack(tries, device);
          return true;
        }
        Key(false);
      }
      why = AudioFailureText(failure);
    }
    progress_.fetch_add(1, std::memory_order_relaxed);
    if (stopRequested_.load()) return false;
    const auto next = wiring_.cardRetryUnit * CardRetryUnits(tries + 1);
    if (outbox) outbox->CardRetried(tries, why, static_cast<int>(next.count()));
  }
}

bool EngineThread::Pause(std::chrono::milliseconds span) noexcept {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + span;
  for (;;) {
    if (stopRequested_.load()) return false;
    const Clock::time_point now = Clock::now();
    if (now >= until) return true;
    (void)stopWake_.try_acquire_for(std::min<Clock::duration>(until - now, std::chrono::seconds(1)));
    progress_.fetch_add(1, std::memory_order_relaxed);
  }
}

void EngineThread::ReleaseAll() noexcept {
  releasing_.store(true);
  waitingForCard_.store(false);
  if (sound_) {
    sound_->Close();
    sound_.reset();
  }
  Key(false);
  // The generators themselves stay until this object goes: the window thread may
  // still hold a pointer it took before the slot went null.
  for (auto& slot : channels_) slot.store(nullptr, std::memory_order_release);
  loop_.ReleaseBuffers();
}

void EngineThread::Key(bool on) noexcept {
  if (on == keyed_ || !wiring_.keyTransmitter) return;
  keyed_ = on;
  wiring_.keyTransmitter(on);
}

void EngineThread::EndFromThread() noexcept {
  ReleaseAll();
  ended_.store(true);
}

void EngineThread::ReportAudioError(AudioFailure failure) noexcept {
  const char* text = AudioFailureText(failure);
  if (*text && wiring_.outbox) wiring_.outbox->MessageBox(text, EngineEvents::Icon::kNone);
}

}  // namespace tarnvik
