/*
 * Turns engine events into panel changes, log lines and calls to optional callbacks; an event
 * whose callback is not set is dropped.
 */
#include "console/panel_events.h"

#include "panel/operator_log.h"
#include "panel/panel.h"

namespace tarnvik {

void PanelEvents::TxOnChanged(int channel, bool on) noexcept {
  panel_.TxOnBox(channel).SetChecked(on);
  if (txOn_) txOn_(channel, on);
}

void PanelEvents::StatusChanged(int channel, int status) noexcept { panel_.SetChannelStatusIcon(channel, status); }

void PanelEvents::CharacterSent(int channel, std::uint8_t character) noexcept {
  if (echo_) echo_(channel, character);
}

void PanelEvents::LogLine(const char* text) noexcept { log_.WriteLog(text); }

// The callback learns only whether the icon is the error one; any other icon counts as no error.
void PanelEvents::MessageBox(const char* text, Icon icon) noexcept {
  if (box_) box_(QString::fromLatin1(text), icon == Icon::kError);
}

void PanelEvents::OutputClipped(int peak) noexcept {
  log_.WriteLog(QByteArray("Output clipped: peak ") + QByteArray::number(peak));
}

// Channels count from 0 in the code and from 1 in the log: channel 0 is logged as channel 1.
void PanelEvents::RsidWaited(int channel, int seconds) noexcept {
  log_.WriteLog("RSID for channel " + QByteArray::number(channel + 1) + " waited " + QByteArray::number(seconds) +
                " s");
}

void PanelEvents::CardFieldEnabled(bool enabled) noexcept { panel_.card.SetEnabled(enabled); }

}  // namespace tarnvik
