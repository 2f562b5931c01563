#pragma once

#include <string>
#include <vector>

#include "audio/portaudio_sink.h"

namespace tarnvik {

// What a Card text names: "-1 Auto" (or "auto") the default output; "5" the fifth listed
// device; "5 USB Audio CODEC: - (hw:2,0) [ALSA]" a device by its name and host API, with
// its number for when the name is gone; "usb codec" a part of a name, in any case.
struct CardText {
  bool automatic = false;
  bool numbered = false;  // the text begins with a number
  int number = 0;         // as FieldInteger reads it: 1 is the first listed device
  std::string name;       // empty: the number alone
  std::string hostApi;    // empty: any
};
CardText ParseCardText(const std::string& text);

// The device a Card text selects among the devices listed now.
struct CardChoice {
  int deviceIndex = -1;  // what Open takes: -1 the default output
  // Not empty: the text selects no device, or several, and the run must not start.
  std::string error;
  // A log line: the device a name was found as, or the number taken for a missing name.
  std::string note;
  // The Card text of the device found by its name (its number may have changed, a part
  // of a name becomes the whole); empty when the text stays as it is.
  std::string cardText;
};
CardChoice ChooseCard(const std::string& cardText, const std::vector<OutputDeviceInfo>& devices);

// The device a run's Card text names among the devices listed now, to open a card again
// that went away: the default output, a number alone, or a name found as ChooseCard finds
// it. A name that is not there is kCardAbsent, never the number it had: that number may
// be another device by now.
inline constexpr int kCardAbsent = -2;
inline constexpr const char* kCardAbsentText = "the card is not among the devices";
int FindCardAgain(const std::string& cardText, const std::vector<OutputDeviceInfo>& devices);

}  // namespace tarnvik
