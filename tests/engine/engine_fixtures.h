#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/borrowed_sink.h"
#include "engine/engine_outbox.h"
#include "engine/engine_config.h"
#include "engine/engine_thread.h"
#include "fake_sink.h"

namespace tarnvik::testkit {

// The window's settings and fields as the engine takes them at Start.
struct FixedSettings {
  operator EngineConfig() const { return MakeEngineConfig(settings, freq, shift, card); }
  OperatorSettings settings;
  std::string freq = "1000", shift = "100", card = "-1 Auto";
};

// What the window would see of the engine, in the order it was posted.
class EventLog : public EngineEvents {
 public:
  void TxOnChanged(int channel, bool on) noexcept override { Add("tx " + std::to_string(channel) + (on ? " on" : " off")); }
  void StatusChanged(int channel, int status) noexcept override {
    Add("status " + std::to_string(channel) + " " + std::to_string(status));
  }
  void CharacterSent(int channel, std::uint8_t c, std::uint64_t) noexcept override {
    Add("char " + std::to_string(channel) + " " + std::string(1, static_cast<char>(c)));
  }
  void LogLine(const char* text) noexcept override { Add(std::string("log ") + text); }
  void MessageBox(const char* text, Icon icon) noexcept override {
    Add(std::string(icon == Icon::kError ? "error box " : "box ") + text);
  }
  void CardFieldEnabled(bool enabled) noexcept override { Add(enabled ? "card enabled" : "card disabled"); }
  void OutputClipped(int peak) noexcept override { Add("clipped " + std::to_string(peak)); }
  void MonitorBlockReady() noexcept override { ++monitorBlocks; }
  void TransmitterKeyed(bool on, bool ok) noexcept override {
    Add(std::string("keyed ") + (on ? "on" : "off") + (ok ? "" : " failed"));
  }
  void ChannelsReady() noexcept override { Add("channels ready"); }
  void OutputUnderflowed() noexcept override { Add("underflowed"); }
  void RsidSent(int channel) noexcept override { Add("rsid " + std::to_string(channel)); }
  void CardLost(const char* failure) noexcept override { Add(std::string("card lost ") + failure); }
  void CardRetried(int tries, const char* why, int nextMs) noexcept override {
    Add("card retried " + std::to_string(tries) + " " + why + " next " + std::to_string(nextMs));
  }
  void CardBack(int tries, int device) noexcept override {
    Add("card back " + std::to_string(tries) + " device " + std::to_string(device));
  }
  void EngineEnded() noexcept override { ++ended; }

  int ended = 0;
  int monitorBlocks = 0;

  std::vector<std::string> lines;

 private:
  void Add(std::string line) { lines.push_back(std::move(line)); }
};

// Plays the fake sink like a sound card on a thread of its own.
class AutoPlayer {
 public:
  explicit AutoPlayer(FakeSink& device)
      : thread_([this, &device] {
          while (!stop_.load()) {
            if (!device.Complete()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }) {}
  ~AutoPlayer() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// One engine on a fake sink, with the window thread's side in the test.
struct EngineRig {
  EngineRig() {
    wiring.output = [this] { return std::make_unique<BorrowedSink>(device); };
    wiring.outbox = &outbox;
  }
  // Stop as the station runs it: ask, keep taking what the engine posts until its thread
  // is done, then join.
  void Stop(EngineThread& engine) {
    engine.RequestStop();
    while (!engine.Finished()) {
      outbox.Drain(events);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    engine.Join();
    outbox.Drain(events);
  }
  std::vector<std::string> Events() {
    outbox.Drain(events);
    return events.lines;
  }

  FakeSink::Shared dev;
  FakeSink device{dev};
  FixedSettings settings;
  EngineOutbox outbox;
  EventLog events;
  EngineWiring wiring;
};

}  // namespace tarnvik::testkit
