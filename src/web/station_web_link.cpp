/*
 * Joins the web server to the station in both directions. Log lines, sent characters and mix
 * blocks flow from the station into the server, the spectrum as byte rows paced by a timer.
 * Requests come back through the WebStation overrides, which read the model or pass the action to
 * the station, its programming or the remote sessions. Those three are held by reference and must
 * outlive this object.
 */
#include "web/station_web_link.h"

#include <cmath>
#include <string_view>

#include "monitor/spectrum_analyser.h"
#include "programming/station_programming.h"
#include "remote/remote_sessions.h"
#include "signal/modes.h"
#include "station/station.h"
#include "web/web_users.h"

namespace tarnvik {
namespace {

QString ModeName(int mode) {
  const ModeRow* row = FindMode(mode);
  return row ? QString(row->name) : QString();
}

QString StatusWord(int icon) {
  if (icon == STATUS_ON) return "idle";
  if (icon == STATUS_FILE) return "data";
  if (icon == STATUS_ID) return "id";
  return "off";
}

}  // namespace

StationWebLink::StationWebLink(Station& station, StationProgramming& programming, RemoteSessions& remote,
                               QObject* parent)
    : QObject(parent),
      station_(station),
      programming_(programming),
      remote_(remote),
      server_(*this, station.Files().Path(kWebUsersFile)) {
  // Before the server listens, so that its own lines reach the console's log as well.
  station_.Log().SetReader([this](const QByteArray& line) { server_.LogLine(line); });
  connect(&station_, &Station::characterSent, this, [this](int channel, std::uint8_t c) { server_.Echo(channel, c); });
  connect(&station_, &Station::mixBlock, this, &StationWebLink::OnMixBlock);
  rowTimer_.setInterval(kRowMs);
  connect(&rowTimer_, &QTimer::timeout, this, &StationWebLink::NextRow);
  // Rows still waiting belong to the mix that has ended; left in place, they would open the next
  // run's waterfall.
  connect(&station_, &Station::stopped, this, [this] {
    rows_.clear();
    if (analyser_) analyser_->Reset();
  });
}

// The reader captures this, so it has to be taken out before server_ is destroyed; a later log
// line would otherwise call into a dead object.
StationWebLink::~StationWebLink() { station_.Log().SetReader({}); }

QByteArray StationWebLink::QuantiseRow(const float* db, int bins) {
  QByteArray row(bins, '\0');
  for (int i = 0; i < bins; ++i) {
    // Maps the floor to 0 dB onto 0 to 255: -100 gives 0, -50 gives 127.5, rounded to 128, and 0
    // gives 255. Values outside are clamped. A non-finite value becomes 0 beforehand, since NaN
    // would pass through the clamp and has no defined rounding.
    const double v = std::isfinite(db[i]) ? (db[i] - kFloorDb) * 255.0 / -kFloorDb : 0.0;
    row[i] = static_cast<char>(static_cast<unsigned char>(std::lround(std::clamp(v, 0.0, 255.0))));
  }
  return row;
}

void StationWebLink::OnMixBlock(const float* samples, int count, int peak, bool clipped) {
  server_.Peak(peak > 0 ? 20.0 * std::log10(peak / 32767.0) : kFloorDb, clipped);
  // Nobody watching: no FFT at all.
  if (!server_.Watched()) {
    rows_.clear();
    rowTimer_.stop();
    return;
  }
  const int rate = station_.RunConfig().sampleRate;
  if (rate <= 0) return;
  // An analyser is made for one sample rate, so a run at another rate needs a new one.
  if (!analyser_ || analyser_->SampleRate() != rate) analyser_ = std::make_unique<SpectrumAnalyser>(rate);
  analyser_->Feed(samples, count, [this](const float* db, int bins) {
    // When rows come faster than the timer sends them, the oldest goes. With 8 rows at 250 ms the
    // waterfall lags by about two seconds at most.
    if (rows_.size() >= kMaxRowsWaiting) rows_.removeFirst();
    rows_.append(QuantiseRow(db, bins));
  });
  // A block's rows go out spread over its time, so the waterfall moves evenly.
  if (!rowTimer_.isActive() && !rows_.isEmpty()) {
    // The first row goes out at once and the others one per tick. A timer already running is left
    // alone, because starting it again would put off the next row.
    NextRow();
    rowTimer_.start();
  }
}

void StationWebLink::NextRow() {
  // The timer stops one tick after the last row, not with it, so a block that arrives in between
  // keeps the even spacing.
  if (rows_.isEmpty()) {
    rowTimer_.stop();
    return;
  }
  server_.SpectrumRow(rows_.takeFirst());
}

bool StationWebLink::Running() const { return station_.Producing(); }

QString StationWebLink::State() const { return station_.Model().StateText(); }

StationOptions StationWebLink::Options() const { return station_.CurrentOptions(); }

WebChannel StationWebLink::Channel(int c) const {
  const StationModel& model = station_.Model();
  WebChannel w;
  const ChannelPlan plan = model.Plan().Shown(c);
  w.mode = ModeName(plan.mode);
  w.frequency = static_cast<int>(std::lround(plan.frequency));
  w.levelDb = plan.levelDb;
  w.rsid = plan.rsid;
  w.txOn = model.TxOn(c);
  w.status = StatusWord(model.Status(c));
  const ChannelProgram& program = model.Program(c);
  w.current = program.Next();
  w.sending = program.OnAir();
  if (!program.FailedEntry().isEmpty()) w.failed = program.FailedEntry() + ": " + program.FailureReason();
  w.entries = program.Entries();
  w.queued = static_cast<int>(station_.ChannelControls()[c].Queued());
  if (remote_[c].Connected()) w.remote = remote_[c].PeerAddress();
  return w;
}

WebMaster StationWebLink::Master() const {
  const StationModel& model = station_.Model();
  return WebMaster{model.MasterEnabled(), model.Master().View()};
}

QString StationWebLink::Clock() const { return station_.Model().ClockText(); }
QDateTime StationWebLink::Now() const { return station_.Clock().Now(); }
void StationWebLink::WriteLog(const QByteArray& line) { station_.Log().WriteLog(line); }

bool StationWebLink::SwitchOn(int c) {
  // False means that the station is not running. A channel already on gives true without a second
  // switch by hand; SwitchOff mirrors this.
  if (!Running()) return false;
  // As the operator's click on the TX ON box.
  if (!station_.Model().TxOn(c)) programming_.Schedules().SwitchByHand(c, true);
  return true;
}

bool StationWebLink::SwitchOff(int c) {
  if (!Running()) return false;
  if (station_.Model().TxOn(c)) programming_.Schedules().SwitchByHand(c, false);
  return true;
}

bool StationWebLink::SendText(int c, const QByteArray& typed, bool macros, RemoteWriter& writer) {
  if (!Running()) return false;
  return remote_.Text().Send(writer, c, typed, macros);
}

QString StationWebLink::EntryRefusal(int c, const QString& entry) const {
  return TransmitFile::WhyUnsendable(station_.Files(), c, entry);
}

void StationWebLink::SetCurrent(int c, const QString& entry) { station_.Model().Program(c).SetNext(entry); }

QString StationWebLink::Run() {
  // Run is refused until the Stop before it has played out; a 200 would say it ran.
  if (station_.Stopping()) return QString("the station is still stopping - try again in a moment");
  station_.Run();
  // Whether the start worked is read back from the station; the empty string stands for success.
  return station_.Running() ? QString() : QString("the station did not start - the log says why");
}

void StationWebLink::Stop() { station_.Stop(); }

void StationWebLink::SetMasterEnabled(bool enabled) { station_.Model().SetMasterEnabled(enabled); }

void StationWebLink::AddMasterLine(const QString& line) { station_.Model().Master().Insert(-1, line.left(255)); }

bool StationWebLink::DeleteMasterLine(int index) { return station_.Model().Master().Remove(index); }

void StationWebLink::ReloadMaster() { programming_.Master().Reload(); }

}  // namespace tarnvik
