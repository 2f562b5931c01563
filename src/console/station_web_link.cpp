/*
 * Joins the web server to a running station, in both directions. Each block of the mix becomes a
 * peak figure and, while somebody watches, spectrum rows that wait in a queue until a timer hands
 * them to the server one by one. Requests from the web side read the Panel or act through the
 * station's own handlers, so they take the same path as the operator's clicks. Switching a channel
 * or sending text is refused unless the engine runs and no Stop is pending.
 */
#include "console/station_web_link.h"

#include <cmath>
#include <string_view>

#include "console/station.h"
#include "monitor/spectrum_analyser.h"
#include "signal/modes.h"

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

StationWebLink::StationWebLink(Station& station, QObject* parent)
    : QObject(parent), station_(station), server_(*this) {
  rowTimer_.setInterval(kRowMs);
  connect(&rowTimer_, &QTimer::timeout, this, &StationWebLink::NextRow);
  // Rows of the ended run are dropped, and the analyser starts the next run without its old
  // samples.
  connect(&station_, &Station::stopped, this, [this] {
    rows_.clear();
    if (analyser_) analyser_->Reset();
  });
}

StationWebLink::~StationWebLink() = default;

// Maps kFloorDb to 0 and 0 dB to 255, clamping what lies outside. With a floor of -100, -50 dB
// would give 127.5, stored as 128. A value that is not finite becomes 0, since neither the clamp
// nor the rounding could make a byte of NaN.
QByteArray StationWebLink::QuantiseRow(const float* db, int bins) {
  QByteArray row(bins, '\0');
  for (int i = 0; i < bins; ++i) {
    const double v = std::isfinite(db[i]) ? (db[i] - kFloorDb) * 255.0 / -kFloorDb : 0.0;
    row[i] = static_cast<char>(static_cast<unsigned char>(std::lround(std::clamp(v, 0.0, 255.0))));
  }
  return row;
}

void StationWebLink::OnMixBlock(const float* samples, int count, int peak, bool clipped) {
  // Sent before the check for watchers, so the level goes out either way. A peak of 16384 gives
  // about -6 dB; zero has no logarithm and takes the floor.
  server_.Peak(peak > 0 ? 20.0 * std::log10(peak / 32767.0) : kFloorDb, clipped);
  // Nobody watching: no FFT at all.
  if (!server_.Watched()) {
    rows_.clear();
    rowTimer_.stop();
    return;
  }
  const int rate = station_.RunConfig().sampleRate;
  if (rate <= 0) return;
  // The analyser is tied to one sample rate, so a run at another rate needs a new one.
  if (!analyser_ || analyser_->SampleRate() != rate) analyser_ = std::make_unique<SpectrumAnalyser>(rate);
  analyser_->Feed(samples, count, [this](const float* db, int bins) {
    // When the queue is full the oldest row goes, which bounds both the memory and the delay of
    // the waterfall.
    if (rows_.size() >= kMaxRowsWaiting) rows_.removeFirst();
    rows_.append(QuantiseRow(db, bins));
  });
  // A block's rows go out spread over its time, so the waterfall moves evenly.
  if (!rowTimer_.isActive() && !rows_.isEmpty()) {
    NextRow();
    rowTimer_.start();
  }
}

void StationWebLink::NextRow() {
  // The timer stops one tick after the last row, not with it, so a block arriving in between keeps
  // the even pace.
  if (rows_.isEmpty()) {
    rowTimer_.stop();
    return;
  }
  server_.SpectrumRow(rows_.takeFirst());
}

// Narrower than the station's own Running(), which stays true while a Stop plays out.
bool StationWebLink::Running() const { return station_.Running() && !station_.Stopping(); }

WebSettings StationWebLink::Settings() const {
  const Panel& p = station_.PanelModel();
  WebSettings s;
  s.rate = p.settings.sampleRate;
  s.mode = ModeName(p.settings.operatorMode);
  // toInt gives 0 for text that is no whole number, such as "1000.5".
  s.freq = p.freq.Text().toInt();
  s.shift = p.shift.Text().toInt();
  s.callsign = QString::fromStdString(p.settings.callsign);
  s.card = p.card.Text();
  s.drive = p.settings.driveDb;
  return s;
}

WebChannel StationWebLink::Channel(int c) const {
  const Panel& p = station_.PanelModel();
  Station& s = station_;
  WebChannel w;
  const ChannelPlan plan = s.Plan().Shown(c);
  w.mode = ModeName(plan.mode);
  w.frequency = static_cast<int>(std::lround(plan.frequency));
  w.txOn = p.txOn[c].Checked();
  w.status = StatusWord(p.StatusIcon(c));
  w.current = s.Programs()[c].Current();
  w.entries = s.Programs()[c].Entries();
  w.queued = static_cast<int>(s.ChannelControls()[c].Queued());
  if (s.Remote()[c].Connected()) w.remote = s.Remote()[c].PeerAddress();
  return w;
}

WebMaster StationWebLink::Master() const {
  const Panel& p = station_.PanelModel();
  return WebMaster{p.enable.Checked(), p.enable.Text(), p.masterList.Items()};
}

QString StationWebLink::Clock() const { return station_.PanelModel().clock.Text(); }
QDateTime StationWebLink::Now() const { return station_.Clock().Now(); }
void StationWebLink::WriteLog(const QByteArray& line) { station_.Log().WriteLog(line); }

// True means the channel is on, also when it already was; in that case the click handler is not
// run a second time.
bool StationWebLink::SwitchOn(int c) {
  if (!Running()) return false;
  Control& box = station_.PanelModel().txOn[c];
  if (box.Checked()) return true;
  // As the operator's click on the TX ON box.
  box.SetChecked(true);
  station_.OnTxOnClicked(c);
  return true;
}

bool StationWebLink::SwitchOff(int c) {
  if (!Running()) return false;
  Control& box = station_.PanelModel().txOn[c];
  if (!box.Checked()) return true;
  // The box changes before the call, because the handler is given just the channel number.
  box.SetChecked(false);
  station_.OnTxOnClicked(c);
  return true;
}

bool StationWebLink::SendText(int c, const QByteArray& typed, bool macros) {
  if (!Running()) return false;
  ChannelControl& channel = station_.ChannelControls()[c];
  if (!channel.Available()) return false;
  // As a telnet user's typing: a channel that was off is welcomed on first, and the
  // text that opens it is a first text (the mode's RSID ahead when the run has it on).
  const bool welcome = !station_.PanelModel().txOn[c].Checked() || channel.Closing();
  // The flag was taken before this call and also picks the send below, so one decision governs
  // both.
  if (welcome) channel.WelcomeRemoteUser();
  station_.PanelModel().SetChannelStatusIcon(c, STATUS_FILE);
  // The view below points into this array, which therefore has to live until the send returns.
  const QByteArray text = macros ? station_.Macros().Expand(typed) : typed;
  const std::string_view bytes(text.constData(), static_cast<std::size_t>(text.size()));
  return welcome ? channel.SendFirstText(bytes) : channel.SendText(bytes);
}

void StationWebLink::SetCurrent(int c, const QString& entry) { station_.Programs()[c].SetCurrent(entry); }

QString StationWebLink::Run() {
  // Run is refused until the Stop before it has played out; a 200 would say it ran.
  if (station_.Stopping()) return QString("the station is still stopping - try again in a moment");
  station_.OnOK();
  // OnOK returns nothing, so whether an engine exists afterwards tells the outcome; an empty
  // string means success.
  return station_.Running() ? QString() : QString("the station did not start - the log says why");
}

void StationWebLink::Stop() { station_.OnStop(); }

void StationWebLink::SetMasterEnabled(bool enabled) { station_.PanelModel().enable.SetChecked(enabled); }

// A longer line is cut, not refused: of 300 characters the first 255 are kept.
void StationWebLink::AddMasterLine(const QString& line) { station_.PanelModel().masterList.AddString(line.left(255)); }

bool StationWebLink::DeleteMasterLine(int index) {
  ListControl& list = station_.PanelModel().masterList;
  if (index < 0 || index >= list.GetCount()) return false;
  list.DeleteString(index);
  return true;
}

void StationWebLink::ReloadMaster() { station_.OnReload(); }

}  // namespace tarnvik
