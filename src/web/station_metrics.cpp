/*
 * Keeps a registry of Prometheus gauges and counters and fills it from the station's state when a
 * scrape asks. The series are built once with the object and reached through stored pointers; a
 * scrape runs Update, which copies the current figures in, and then serialises the whole registry.
 * Gauges are set outright, while counters can only rise and are moved by their distance to the
 * source figure. The peak takes another path: the mixBlock signal keeps it current between
 * scrapes.
 */
#include "web/station_metrics.h"

#include <prometheus/counter.h>
#include <prometheus/gauge.h>
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>

#include <array>
#include <cmath>
#include <exception>
#include <string>

#include "remote/remote_sessions.h"
#include "signal/signal_channel.h"
#include "station/station.h"
#include "web/web_server.h"

namespace tarnvik {
namespace {

using prometheus::Counter;
using prometheus::Gauge;

// 0 dBFS: the largest 16-bit sample.
constexpr double kFullScalePcm = 32767.0;

// A counter follows a figure that only grows.
void Follow(Counter& counter, std::uint64_t value) {
  // Increment takes a step, not a total: a counter at 120 with a source at 150 gets 30. If the
  // source falls, the counter stays where it is until the source has passed it again, because a
  // Prometheus counter must not go down.
  const double v = static_cast<double>(value);
  if (v > counter.Value()) counter.Increment(v - counter.Value());
}

// The status as a number: off 0, idle 1, data 2, identification 3.
double StatusNumber(int status) {
  switch (status) {
    case STATUS_ON: return 1;
    case STATUS_FILE: return 2;
    case STATUS_ID: return 3;
    default: return 0;
  }
}

}  // namespace

// The registry owns the series, and the references Add returns stay valid as long as it lives, so
// these plain pointers are not to be deleted. Through them Update writes a figure without looking
// up its name or labels.
struct StationMetrics::Series {
  struct Channel {
    Gauge* on;
    Gauge* status;
    Gauge* queue;
    Gauge* backlog;
    Gauge* level;
    Counter* characters;
    Counter* files;
    Counter* rsid;
  };

  Series() {
    // Registers a family, a name with its help text; the series under it come from Add with their
    // labels. The auto& return type hands on the registry's own family.
    auto gauge = [this](const char* name, const char* help) -> auto& {
      return prometheus::BuildGauge().Name(name).Help(help).Register(registry);
    };
    auto counter = [this](const char* name, const char* help) -> auto& {
      return prometheus::BuildCounter().Name(name).Help(help).Register(registry);
    };
    auto& on = gauge("tarnvik_channel_on", "1 while the channel is switched on (TX ON)");
    auto& status = gauge("tarnvik_channel_status", "what the channel sends: 0 off, 1 idle, 2 data, 3 identification");
    auto& queue = gauge("tarnvik_channel_queue_characters",
                        "characters and control codes in the channel's queue, waiting for the engine");
    auto& backlog = gauge("tarnvik_channel_backlog_bytes",
                          "characters and control codes waiting behind the full queue, one byte each");
    auto& level = gauge("tarnvik_channel_level_dbfs",
                        "the peak of the channel's steady carrier in the output: its plan level, the signal gain "
                        "and the drive");
    auto& characters = counter("tarnvik_channel_characters_sent_total", "characters the channel sent on the air");
    auto& files = counter("tarnvik_channel_files_sent_total", "files the channel took for the air, with their header");
    auto& rsid = counter("tarnvik_channel_rsid_bursts_total", "RSID bursts the channel sent");
    for (int c = 0; c < kChannelCount; ++c) {
      const prometheus::Labels labels{{"channel", std::to_string(c + 1)}};
      // Filled by position, so the order must be that of the fields in Channel. The gauges share
      // one type: swapping two would still compile and report the wrong figures.
      channels[c] = Channel{&on.Add(labels),     &status.Add(labels),     &queue.Add(labels),
                            &backlog.Add(labels), &level.Add(labels),      &characters.Add(labels),
                            &files.Add(labels),   &rsid.Add(labels)};
    }
    // From here on the families have one series each, under an empty label set.
    engineRunning = &gauge("tarnvik_engine_running", "1 while the engine thread runs, from Run until it has ended").Add({});
    blocks = &counter("tarnvik_engine_blocks_total", "blocks of the mix the engine has made (8192 samples each)").Add({});
    cardReopens = &counter("tarnvik_card_reopens_total", "times a sound card that failed while running was opened again").Add({});
    cardAway = &gauge("tarnvik_card_away", "1 while the station waits for a sound card that failed while running").Add({});
    offAir = &counter("tarnvik_card_off_air_seconds_total",
                      "seconds the station spent off the air waiting for its sound card since it started")
                  .Add({});
    underflows = &counter("tarnvik_underflows_total", "times the sound card ran dry (each an underflow line in the log)").Add({});
    clipped = &counter("tarnvik_clipped_blocks_total", "blocks of the mix held at the 16-bit limits").Add({});
    telnetLogins = &counter("tarnvik_telnet_logins_total", "telnet logins with a code of PASSWORD.ini").Add({});
    telnetFailures = &counter("tarnvik_telnet_login_failures_total", "telnet codes refused").Add({});
    telnetBans = &counter("tarnvik_telnet_bans_total", "telnet callers written to BADHOST.ini").Add({});
    webLogins = &counter("tarnvik_web_logins_total", "web console sign-ins").Add({});
    webFailures = &counter("tarnvik_web_login_failures_total", "web console sign-ins refused for a wrong name or password").Add({});
    webClients = &gauge("tarnvik_web_clients", "web console pages connected to the events socket").Add({});
    peak = &gauge("tarnvik_peak_dbfs", "the peak of the last block of the mix in dBFS; -100 when nothing plays").Add({});
  }

  prometheus::Registry registry;
  std::array<Channel, kChannelCount> channels{};
  Gauge* engineRunning;
  Counter* blocks;
  Counter* cardReopens;
  Gauge* cardAway;
  Counter* offAir;
  Counter* underflows;
  Counter* clipped;
  Counter* telnetLogins;
  Counter* telnetFailures;
  Counter* telnetBans;
  Counter* webLogins;
  Counter* webFailures;
  Gauge* webClients;
  Gauge* peak;
};

StationMetrics::StationMetrics(Station& station, const RemoteSessions& remote, QObject* parent)
    : QObject(parent), station_(station), remote_(remote), series_(std::make_unique<Series>()) {
  connect(&station_, &Station::mixBlock, this, [this](const float*, int, int peak, bool) {
    // A peak of 32767 gives 0 dBFS and 3277 about -20. The logarithm of 0 is not finite, so a
    // silent block gets the floor directly; the smallest sounding peak, 1, comes to about -90.3
    // and stays above it.
    peakDbfs_ = peak > 0 ? std::max(kFloorDbfs, 20.0 * std::log10(peak / kFullScalePcm)) : kFloorDbfs;
  });
  // Without this the peak of the last block would stay in the figures until another block came.
  connect(&station_, &Station::stopped, this, [this] { peakDbfs_ = kFloorDbfs; });
}

// Defined here, where Series is complete, because the unique_ptr needs the full type to delete it.
StationMetrics::~StationMetrics() = default;

// The gain is a factor and is multiplied in before the logarithm; level and drive are decibels and
// are added after it. Doubling the gain therefore raises the result by about 6 dB, much as a
// levelDb higher by 6 does.
double StationMetrics::CarrierLevelDbfs(double signalGain, double levelDb, double driveDb) {
  const double peak = std::sqrt(2.0) * SignalChannel::kCarrierAmplitude * signalGain;
  // Written as a negation so that a NaN gain gets the floor too, as zero and negative ones do.
  if (!(peak > 0.0)) return kFloorDbfs;
  return 20.0 * std::log10(peak / kFullScalePcm) + levelDb + driveDb;
}

void StationMetrics::Update() {
  Series& s = *series_;
  const StationModel& model = station_.Model();
  const StationCounts& counts = model.Counts();
  const double signalGain = station_.RunConfig().signalGain;
  const double driveDb = model.Settings().driveDb;
  for (int c = 0; c < kChannelCount; ++c) {
    Series::Channel& series = s.channels[c];
    const ChannelControl& channel = station_.ChannelControls()[c];
    series.on->Set(model.TxOn(c) ? 1 : 0);
    series.status->Set(StatusNumber(model.Status(c)));
    series.backlog->Set(static_cast<double>(channel.Backlog()));
    // The subtraction relies on Queued counting the backlog as well: 300 queued with 44 of them in
    // the backlog shows as 256 here.
    series.queue->Set(static_cast<double>(channel.Queued() - channel.Backlog()));
    series.level->Set(CarrierLevelDbfs(signalGain, model.Plan().Shown(c).levelDb, driveDb));
    Follow(*series.characters, counts.channels[c].charactersSent);
    Follow(*series.files, counts.channels[c].filesSent);
    Follow(*series.rsid, counts.channels[c].rsidBursts);
  }
  const EngineThread* engine = station_.Engine();
  // There may be no engine object, which reads as not running.
  s.engineRunning->Set(engine && engine->Running() ? 1 : 0);
  Follow(*s.blocks, station_.Monitor().Published());
  const StationCounters& card = model.Counters();
  Follow(*s.cardReopens, card.cardReopens);
  s.cardAway->Set(model.CardAway() ? 1 : 0);
  const double offAirSeconds = static_cast<double>(model.OffAirMs(station_.Clock().Now())) / 1000.0;
  // The rule of Follow, but in fractions: Follow takes whole numbers and would drop the part of a
  // second. Going from 2.5 to 4.0 seconds adds 1.5.
  if (offAirSeconds > s.offAir->Value()) s.offAir->Increment(offAirSeconds - s.offAir->Value());
  Follow(*s.underflows, counts.underflows);
  Follow(*s.clipped, station_.Monitor().ClippedBlocks());
  const RemoteCounts& telnet = remote_.Counts();
  Follow(*s.telnetLogins, telnet.logins);
  Follow(*s.telnetFailures, telnet.failures);
  Follow(*s.telnetBans, telnet.bans);
  // Without a web console these two counters keep their last value, while the client gauge below
  // goes to zero.
  if (web_) {
    Follow(*s.webLogins, web_->Api().Counts().logins);
    Follow(*s.webFailures, web_->Api().Counts().failures);
  }
  s.webClients->Set(web_ ? web_->Events().Count() : 0);
  s.peak->Set(peakDbfs_);
}

QByteArray StationMetrics::Scrape() {
  // The library throws only on names and labels, which are fixed here, or for want of
  // memory: neither crosses into the caller.
  try {
    Update();
    return QByteArray::fromStdString(prometheus::TextSerializer().Serialize(series_->registry.Collect()));
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace tarnvik
