/*
 * Turns engine events into changes to the station model, its counts and the operator log.
 * Callbacks are optional: without one, the model, counts and log are still updated. Channels count
 * from 0 and pass a validity check before they index the counts or pick a program.
 */
#include "station/station_events.h"

#include "station/operator_log.h"
#include "station/station_model.h"

namespace tarnvik {

void StationEvents::TxOnChanged(int channel, bool on) noexcept {
  model_.SetTxOn(channel, on);
  if (txOn_) txOn_(channel, on);
}

void StationEvents::StatusChanged(int channel, int status) noexcept { model_.SetStatus(channel, status); }

void StationEvents::CharacterSent(int channel, std::uint8_t character, std::uint64_t entry) noexcept {
  // An invalid channel is left out of the counts, yet still reaches the echo.
  if (StationModel::Valid(channel)) ++model_.Counts().channels[channel].charactersSent;
  if (echo_) echo_(channel, character, entry);
}

void StationEvents::Unlocked(int channel) noexcept {
  if (StationModel::Valid(channel)) model_.Program(channel).EndOnAir();
}

void StationEvents::LogLine(const char* text) noexcept { log_.WriteLog(text); }

void StationEvents::MessageBox(const char* text, Icon icon) noexcept {
  if (box_) box_(QString::fromLatin1(text), icon == Icon::kError);
}

void StationEvents::OutputClipped(int peak) noexcept {
  log_.WriteLog(QByteArray("Output clipped: peak ") + QByteArray::number(peak));
}

void StationEvents::RsidWaited(int channel, int seconds) noexcept {
  // Channel 0 is logged as 1, matching its folder name, Channel-1.
  log_.WriteLog("RSID for channel " + QByteArray::number(channel + 1) + " waited " + QByteArray::number(seconds) +
                " s");
}

void StationEvents::RsidSent(int channel) noexcept {
  if (StationModel::Valid(channel)) ++model_.Counts().channels[channel].rsidBursts;
}

void StationEvents::OutputUnderflowed() noexcept { ++model_.Counts().underflows; }

// The sense is inverted: an enabled card field means that no card is in use.
void StationEvents::CardFieldEnabled(bool enabled) noexcept { model_.SetCardInUse(!enabled); }

}  // namespace tarnvik
