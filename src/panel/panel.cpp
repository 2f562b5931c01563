/*
 * Gives the window's controls their starting state and announces which channel icons need
 * redrawing.
 */
#include "panel/panel.h"

namespace tarnvik {

Panel::Panel(QObject* parent) : QObject(parent) {
  // Built in place, because a QObject can be neither copied nor moved.
  for (const ModeRow& mode : Modes()) modeRadios.emplace_back().setObjectName(mode.name);
  for (int r = 0; r < 4; ++r) rateRadios[r].setObjectName(QString::number(kSampleRates[r]));
  spareRadio.SetEnabled(false);
  stop.SetEnabled(false);
  enable.SetText("Enable");
  for (int& icon : icons_) icon = STATUS_OFF;
  for (const char* method : kPttMethods) pttMethod.AddString(method);
  pttMethod.SetCurSel(0);
  drive.SetText("0.0");
}

void Panel::SetChannelStatusIcon(int c, int status) {
  if (c < 0 || c >= kChannels) return;
  icons_[c] = status;
  // Sent even for an unchanged status; channel 13 redraws 13, 14 and 15.
  for (int k = c; k < kChannels; ++k) emit iconRedrawn(k);
}

}  // namespace tarnvik
