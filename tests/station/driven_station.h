#pragma once

// A station rendered as the renderer does it: on a driven clock, into a WAV file. Audio
// time stands still between renders, while callers connect, type or hang up and the
// station handles them; the timers due on the way fire in step with the audio.
#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/station_assembly.h"
#include "audio/borrowed_sink.h"
#include "audio/driven_render_sink.h"
#include "station/station_clock.h"
#include "station/station_files.h"

namespace tarnvik::testkit {

class DrivenStation {
 public:
  // Wraps the output the station opens, for a stand-in around the device.
  using OutputWrap = std::function<std::unique_ptr<SoundSink>(std::unique_ptr<SoundSink>)>;

  // wav: a file of the station's directory.
  DrivenStation(const QString& wav, int rate, double seconds, const QString& directory)
      : rate_(rate),
        limit_(static_cast<std::int64_t>(seconds * rate)),
        files(directory),
        device_(files.Path(wav).toStdString(), limit_),
        clock_(QDateTime(QDate(2026, 12, 18), QTime(10, 0, 0))) {}
  DrivenStation(const DrivenStation&) = delete;
  DrivenStation& operator=(const DrivenStation&) = delete;
  ~DrivenStation() { Finish(); }

  // The wiring every driven station has; the caller adds its own and starts it.
  StationWiring Wiring(OutputWrap wrap = {}) {
    StationWiring wiring;
    wiring.files = files;
    wiring.output = [this, wrap]() -> std::unique_ptr<SoundSink> {
      auto device = std::make_unique<BorrowedSink>(device_);
      return wrap ? wrap(std::move(device)) : std::move(device);
    };
    wiring.messageBox = [this](const QString& text, bool) { boxes << text; };
    // The render loop feeds the channels at fixed points of audio time.
    wiring.feedOnLowWater = false;
    return wiring;
  }
  // Made first, so that the caller may watch its log from the first line on.
  void Make(StationWiring wiring, AssemblyWiring doors = {}) {
    station = std::make_unique<StationAssembly>(clock_, std::move(wiring), doors);
  }
  void Run(const StationOptions& options, bool enable) {
    station->Initialise(options);
    if (enable) station->Model().SetMasterEnabled(true);
    station->OnRun();
  }
  StationModel& Model() { return station->Model(); }

  // Plays until `seconds` of audio are out.
  void RenderTo(double seconds) {
    const auto target = std::min(limit_, static_cast<std::int64_t>(seconds * rate_));
    while (played_ < target && station->Running() && !station->EngineEnded()) {
      QCoreApplication::processEvents();
      if (!device_.WaitUntilPlayable(3, std::chrono::milliseconds(20))) {
        station->DrainEngineEvents();
        continue;
      }
      station->DrainEngineEvents();
      const std::int64_t due = played_ * 1000 / rate_;
      clock_.Advance(due - advancedMs_);
      advancedMs_ = due;
      station->ChannelControls().FeedAll();
      station->DrainEngineEvents();
      played_ += device_.PlayNext(3, std::chrono::milliseconds(20));
    }
  }
  // Stop, the device playing out for it.
  void Finish() {
    if (!station || !station->Running()) return;
    station->OnStop();
    while (station->Running()) {
      const EngineThread* engine = station->Engine();
      device_.PlayNext(engine && engine->Releasing() ? 1 : 3, std::chrono::milliseconds(5));
      station->DrainEngineEvents();
    }
  }
  DrivenRenderSink& Device() { return device_; }

  QStringList boxes;

 private:
  const int rate_;
  const std::int64_t limit_;

 public:
  const StationFiles files;

 private:
  DrivenRenderSink device_;
  DrivenClock clock_;
  std::int64_t played_ = 0;
  std::int64_t advancedMs_ = 0;

 public:
  std::unique_ptr<StationAssembly> station;  // goes first, before what it uses
};

}  // namespace tarnvik::testkit
