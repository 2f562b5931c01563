#include "channel/channel_control.h"

#include <algorithm>

#include "engine/channel_source.h"
#include "signal/channel_values.h"
#include "signal/codes.h"
#include "signal/signal_channel.h"
#include "signal/station_id.h"

namespace tarnvik {

ChannelControl::ChannelControl(int channel, LogFunction log) : channel_(channel), log_(std::move(log)) {}

void ChannelControl::Attach(ChannelSource* engine, ChannelRun run) {
  EndRefusals();
  engine_ = engine;
  run_ = std::move(run);
  backlog_.clear();
  closingAt_.reset();
  welcomeAt_.reset();
}

void ChannelControl::Detach() {
  EndRefusals();
  engine_ = nullptr;
  std::deque<std::int32_t>().swap(backlog_);
  closingAt_.reset();
  welcomeAt_.reset();
}

SignalChannel* ChannelControl::Generator() const { return engine_ ? engine_->Channel(channel_) : nullptr; }

bool ChannelControl::Available() const { return Generator() != nullptr; }

int ChannelControl::Status() const {
  const SignalChannel* g = Generator();
  return g ? g->Status() : STATUS_OFF;
}

void ChannelControl::SetStatus(int status) {
  if (SignalChannel* g = Generator()) g->SetStatus(status);
}

bool ChannelControl::Busy() const {
  const SignalChannel* g = Generator();
  return g && g->Lock() == LOCK_BUSY;
}

std::size_t ChannelControl::Queued() const {
  const SignalChannel* g = Generator();
  return backlog_.size() + (g ? ChannelQueue::kCapacity - g->Room() : 0);
}

void ChannelControl::Feed() {
  SignalChannel* g = Generator();
  if (!g) return;
  while (!backlog_.empty() && g->Push(backlog_.front())) backlog_.pop_front();
  if (backlog_.empty()) {
    std::deque<std::int32_t>().swap(backlog_);  // a long file's blocks go back
    EndRefusals();
  } else {
    g->RequestLowWaterNotice();
  }
}

bool ChannelControl::Submit(const std::vector<int>& entries, bool lock) {
  SignalChannel* g = Generator();
  if (!g) return false;
  Feed();
  // The ring only gets more room while we look, so this never takes more than it can.
  const std::size_t ring = backlog_.empty() ? g->Room() : 0;
  const std::size_t free = ring + (kBacklogEntries - backlog_.size());
  if (entries.size() > free) {
    Refuse(entries.size());
    return false;
  }
  if (lock) g->SetLock(LOCK_BUSY);
  if (claims_ && std::any_of(entries.begin(), entries.end(), [](int e) { return IsCharacter(e); })) {
    const std::uint64_t first = NextNumber() + 1;
    claims_(channel_, first, first + entries.size() - 1, speaker_);
  }
  std::size_t i = 0;
  if (backlog_.empty()) {
    while (i < entries.size() && g->Push(entries[i])) ++i;
  }
  if (i < entries.size()) {
    backlog_.insert(backlog_.end(), entries.begin() + static_cast<std::ptrdiff_t>(i), entries.end());
    g->RequestLowWaterNotice();
  }
  return true;
}

void ChannelControl::Refuse(std::size_t entries) {
  // A writer who keeps sending into a full backlog is one line, not one per read.
  if (refusedTransmissions_ == 0) {
    log_("*Err Channel " + std::to_string(channel_ + 1) + " backlog full - transmission of " +
         std::to_string(entries) + " refused");
    firstRefused_ = entries;
  }
  ++refusedTransmissions_;
  refusedEntries_ += entries;
}

void ChannelControl::EndRefusals() {
  if (refusedTransmissions_ > 1) {
    const std::size_t more = refusedTransmissions_ - 1;
    log_("*Err Channel " + std::to_string(channel_ + 1) + " backlog full - " + std::to_string(more) + " more " +
         (more == 1 ? "transmission" : "transmissions") + " of " + std::to_string(refusedEntries_ - firstRefused_) +
         " refused");
  }
  refusedTransmissions_ = 0;
  refusedEntries_ = 0;
  firstRefused_ = 0;
}

bool ChannelControl::StartTransmission() { return Submit(StartEntries(run_.homeMode)); }

bool ChannelControl::SwitchOn() { return Submit(SwitchOnEntries(run_.homeMode)); }

void ChannelControl::SwitchOffNow() {
  SignalChannel* g = Generator();
  if (!g) return;
  // Silent at once: whatever is still queued must not go on the air.
  g->SetMode(MODE_SILENT);
  Clear();
  Submit({CODE_OFF, CODE_NOP});
}

void ChannelControl::Clear() {
  std::deque<std::int32_t>().swap(backlog_);
  EndRefusals();
  closingAt_.reset();  // a sign-off among what is dropped
  welcomeAt_.reset();
  SignalChannel* g = Generator();
  if (!g) return;
  g->Clear();
  // The unlock of a file or identification cut short is dropped with it; left busy, the
  // channel's schedule would pass it over until the next Run.
  g->FreeIfBusy();
}

bool ChannelControl::MarkOn() { return Submit({CODE_ON}); }

bool ChannelControl::MarkOff() { return Submit({CODE_OFF}); }

bool ChannelControl::SwitchOffAfterQueued() { return Submit({CODE_OFF, CODE_NOP}); }

bool ChannelControl::Idle() { return Submit({CODE_IDLE}); }

bool ChannelControl::CarrierOff() { return Submit({CODE_CARRIER_OFF}); }

bool ChannelControl::SendFile(const FileTransmission& file) {
  std::vector<int> entries = FileEntries(file);
  if (run_.rsid && (file.header || file.body)) {
    std::vector<int> rsid = RsidEntries(run_.homeMode);
    entries.insert(entries.begin(), rsid.begin(), rsid.end());
  }
  // Held until the engine takes the unlock behind the file, so the schedule waits for it.
  return Submit(entries, file.body.has_value());
}

bool ChannelControl::SendText(std::string_view bytes) {
  if (bytes.empty()) return Available();
  return Submit(TextEntries(bytes));
}

bool ChannelControl::SendFirstText(std::string_view bytes) {
  if (!run_.rsid || bytes.empty()) return SendText(bytes);
  std::vector<int> entries = RsidEntries(run_.homeMode);
  const std::vector<int> text = TextEntries(bytes);
  entries.insert(entries.end(), text.begin(), text.end());
  return Submit(entries);
}

bool ChannelControl::SendStationId() {
  return Submit(StationIdEntries(run_.callsign, channel_, run_.homeMode), true);
}

std::uint64_t ChannelControl::NextNumber() const {
  const SignalChannel* g = Generator();
  return (g ? g->Pushed() : 0) + backlog_.size();
}

bool ChannelControl::WelcomeRemoteUser() {
  const std::uint64_t on = NextNumber();  // the welcome's first entry is its on
  if (!Submit(WelcomeEntries(run_.homeMode))) return false;
  welcomeAt_ = on;
  return true;
}

bool ChannelControl::ChangePlan(int mode, std::optional<double> frequency) {
  SignalChannel* g = Generator();
  if (!g) return false;
  run_.homeMode = mode;
  g->SetHomeMode(mode);
  if (frequency) engine_->SetChannelFrequency(channel_, *frequency);
  return true;
}

bool ChannelControl::SignOffRemoteUser() {
  if (!Submit(SignOffEntries(run_.callsign, channel_, run_.homeMode), true)) return false;
  // The last entry waits at the end of the backlog, or is the last one pushed; the off
  // stands just before it.
  closingAt_ = Generator()->Pushed() + backlog_.size() - 1;
  return true;
}

void ChannelControl::SwitchedOff() {
  const SignalChannel* g = Generator();
  // An off behind the welcome's on: the channel is off again.
  if (welcomeAt_ && (!g || g->Taken() > *welcomeAt_)) welcomeAt_.reset();
  if (!closingAt_) return;
  if (!g || g->Taken() >= *closingAt_) closingAt_.reset();
}

void ChannelControl::SwitchedOn() {
  const SignalChannel* g = Generator();
  if (welcomeAt_ && (!g || g->Taken() > *welcomeAt_)) welcomeAt_.reset();
}

}  // namespace tarnvik
