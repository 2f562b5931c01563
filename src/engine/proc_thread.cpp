#include "engine/proc_thread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <new>

#include "signal/channel_state.h"
#include "signal/vector_clones.h"

namespace tarnvik {

std::atomic<CProcThread*> g_engine{nullptr};
std::mutex g_mixLock;

namespace {

// Sums channel by channel in stretches that stay in the first-level cache; the
// additions keep the order of one long expression, channel 0 first.
constexpr int kMixStretch = 512;

// real-time
TARNVIK_VECTOR_CLONES void AddStretch(const double* in, double* out) noexcept {
  for (int i = 0; i < kMixStretch; ++i) out[i] += in[i];
}

void RaisePriority() noexcept {
  // Best effort: without the right to raise it the engine runs at normal priority.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -10);
}

}  // namespace

CProcThread::CProcThread(EngineWiring wiring) : wiring_(std::move(wiring)) {}

CProcThread::~CProcThread() {
  Stop();
  for (auto& g : owned_) g.reset();
}

void CProcThread::Start(const EngineSettings& window) {
  if (thread_.joinable()) return;
  // The fields are read-only while the engine runs: reading them here, on the window
  // thread, is reading them at the engine's start without a call across threads.
  settings_ = &window.Operator();
  freqText_ = window.FreqText();
  shiftText_ = window.ShiftText();
  cardText_ = window.CardText();
  stopRequested_.store(0);
  ended_.store(false);
  releasing_.store(false);
  finished_.store(false);
  thread_ = std::thread([this] {
    RaisePriority();
    Process();
    std::lock_guard lock(finishedMutex_);
    finished_.store(true);
    finishedCondition_.notify_all();
  });
}

void CProcThread::Stop() {
  if (!thread_.joinable()) return;
  stopRequested_.store(1);
  std::unique_lock lock(finishedMutex_);
  while (!finished_.load()) {
    if (wiring_.pump) {
      lock.unlock();
      wiring_.pump();
      lock.lock();
    }
    finishedCondition_.wait_for(lock, std::chrono::milliseconds(10), [this] { return finished_.load(); });
  }
  lock.unlock();
  // A Stop run from inside the pump may have joined already.
  if (thread_.joinable()) thread_.join();
  for (auto& g : owned_) g.reset();
}

void CProcThread::Process() {
  const OperatorSettings& s = *settings_;
  const int rate = s.sampleRate;
  const WaveFormat format = MonoPcm16(rate);
  const int bufferLength = OutputBufferLength(rate);
  EngineOutbox* outbox = wiring_.outbox;

  baseFrequency_ = static_cast<std::uint32_t>(FieldInteger(freqText_));
  channelSpacing_ = FieldInteger(shiftText_);

  for (int j = 0; j < kChannelCount; ++j) {
    const bool denied = wiring_.denyBuffer && wiring_.denyBuffer(j);
    channelBuffers_[j] = denied ? nullptr : new (std::nothrow) double[kChannelBufferSamples];
    if (!channelBuffers_[j]) {
      if (outbox) outbox->MessageBox(kOutputMemoryErrorText, EngineEvents::Icon::kError);
      EndFromThread();
      return;
    }
  }

  const int deviceIndex = DeviceIndexFromCard(cardText_);
  if (outbox) outbox->CardFieldEnabled(false);
  sound_ = std::make_unique<CSound>(wiring_.output ? wiring_.output() : nullptr, outbox);
  if (const int code = sound_->Open(format, bufferLength, 0, deviceIndex); code != 0) {
    ReportAudioError(code);
    EndFromThread();
    return;
  }
  Key(true);

  noise_ = std::make_unique<CGenerators>();

  schedule_.Allocate(rate);
  std::uint32_t offset = 0;  // adds the spacing once per channel, wrapping as 32 bits do
  for (int j = 0; j < kChannelCount; ++j) {
    offsets_[j] = static_cast<std::int32_t>(offset);
    owned_[j] = std::make_unique<CPSKGen>(s, outbox, wiring_.pump);
    CPSKGen& g = *owned_[j];
    g.SetChannel(j, offsets_[j]);
    g.ShareClock(&schedule_);
    g.SetPhaseOffset(CarrierPhaseOffset(j, s.alignedPhases != 0));
    g.Init(rate, static_cast<double>(baseFrequency_) + offsets_[j], MODE_SILENT);
    ChannelStatus[j].store(STATUS_OFF);
    GLB_locked[j].store(0);
    offset += static_cast<std::uint32_t>(channelSpacing_);
  }
  for (double* buffer : channelBuffers_) std::fill(buffer, buffer + kBlockSamples, 0.0);

  std::vector<double> mix(kBlockSamples);
  bool first = true;
  clipReported_ = false;
  for (;;) {
    if (stopRequested_.load()) {
      ReleaseAll();
      return;
    }
    std::fill(mix.begin(), mix.end(), 0.0);
    for (int j = 0; j < kChannelCount; ++j) {
      CPSKGen& g = *owned_[j];
      g.Update(rate, static_cast<double>(baseFrequency_) + offsets_[j], s.driftRate, s.driftRange,
               s.epochValue);
      if (first) {
        if (wiring_.beforeFirstBlock) wiring_.beforeFirstBlock(j, g);
        // Producers see the channel only now: the first Update empties the queue for
        // its epoch, and would take whatever they had pushed before with it.
        generators[j].store(&g);
      }
      g.Generate(channelBuffers_[j], kBlockSamples, s.sideToneAmplitude);
    }
    first = false;
    {
      std::lock_guard lock(g_mixLock);
      Mix(mix.data());
      noise_->AddNoise(kBlockSamples, mix.data(), s.signalGain, s.noiseAmplitude, s.noiseFiltered);
    }
    const MixBlockPeak peak =
        wiring_.monitor ? wiring_.monitor->Publish(mix.data(), kBlockSamples) : PeakOf(mix.data(), kBlockSamples);
    if (outbox) {
      if (peak.clipped && !clipReported_) outbox->OutputClipped(peak.peak);
      if (wiring_.monitor) outbox->MonitorBlockReady();
    }
    clipReported_ = clipReported_ || peak.clipped;
    const int n = sound_->Write(mix.data(), kBlockSamples);
    if (n != kBlockSamples) {
      if (n != 0) ReportAudioError(sound_->lastError);
      sound_->Close();
      EndFromThread();
      return;
    }
  }
}

void CProcThread::Mix(double* mix) noexcept {
  // real-time
  for (int start = 0; start < kBlockSamples; start += kMixStretch) {
    for (const double* buffer : channelBuffers_) AddStretch(buffer + start, mix + start);
  }
}

void CProcThread::ReleaseAll() noexcept {
  releasing_.store(true);
  if (sound_) {
    sound_->Close();
    sound_.reset();
  }
  Key(false);
  noise_.reset();
  // The generators themselves go when the window thread is done (Stop).
  for (auto& slot : generators) slot.store(nullptr);
  for (double*& buffer : channelBuffers_) {
    delete[] buffer;
    buffer = nullptr;
  }
}

void CProcThread::Key(bool on) noexcept {
  if (on == keyed_ || !wiring_.keyTransmitter) return;
  keyed_ = on;
  wiring_.keyTransmitter(on);
}

void CProcThread::EndFromThread() noexcept {
  ReleaseAll();
  ended_.store(true);
}

void CProcThread::ReportAudioError(int code) noexcept {
  const char* text = AudioErrorText(code);
  if (*text && wiring_.outbox) wiring_.outbox->MessageBox(text, EngineEvents::Icon::kNone);
}

}  // namespace tarnvik
