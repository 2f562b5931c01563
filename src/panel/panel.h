#pragma once

#include <QObject>
#include <deque>

#include "panel/control.h"
#include "signal/channel_values.h"
#include "signal/modes.h"
#include "signal/operator_settings.h"

namespace tarnvik {

// Everything of the main window that the station logic reads or writes, without any
// widget: the window and the headless front end are views of it. Window thread only.
class Panel : public QObject {
  Q_OBJECT
 public:
  static constexpr int kChannels = kChannelCount;
  static constexpr int kSampleRates[4] = {8000, 11025, 22050, 44100};

  explicit Panel(QObject* parent = nullptr);

  // The operator settings the window holds (the engine reads them while it runs).
  OperatorSettings settings;

  // Fixed controls. Text() of an edit or a drop-down list is its edit text.
  Control callsign;       // "CWID Callsign" edit, upper case
  Control run;            // "Run" push button
  Control stop;           // "Stop" push button
  Control clock;          // read-only clock field
  // One per row of Modes(), in its order and named as the row ("BPSK31", ...); Checked()
  // marks the chosen one.
  std::deque<Control> modeRadios;
  Control spareRadio;     // "spare", always disabled
  Control freq;           // digits only
  Control shift;          // digits only
  ListControl card;       // "-1 Auto", "1", ...
  Control rateRadios[4];  // "8000", "11025", "22050", "44100"
  Control enable;         // "Enable" check box; Text() is its caption
  Control add, del, reload, clear, save;  // master list buttons
  ListControl commandCombo;
  ListControl masterList;
  ListControl statusList;  // the operator log lines of this run of the program
  Control closeCommand;    // the system menu's Close (and Escape)

  // How the transmitter is keyed; read at Run, read-only while running.
  static constexpr const char* kPttMethods[5] = {"None", "VOX", "Hamlib", "RTS", "DTR"};
  ListControl pttMethod;  // one of kPttMethods
  Control pttRig;         // Hamlib rig model number
  Control pttPort;        // serial port (Hamlib, RTS, DTR)
  Control pttBaud;        // Hamlib serial speed; empty: the rig's own
  // The transmit drive in dB ("-6.0"); it may change while the station runs.
  Control drive;

  // Per channel, index 0..15. A channel's schedule is its program (programming/).
  Control txOn[kChannels];

  Control& TxOnBox(int c) { return txOn[c]; }

  // The status icon a channel shows (a STATUS_ value).
  int StatusIcon(int c) const { return icons_[c]; }
  // Shows the icon of status on channel c, then redraws the icons of channels c to 15
  // in order (iconRedrawn for each), as the icons overlap the next row.
  void SetChannelStatusIcon(int c, int status);

 signals:
  void iconRedrawn(int channel);

 private:
  int icons_[kChannels];
};

}  // namespace tarnvik
