/*
 * Checks how the text of the Card field becomes an output device, using fixed device tables so
 * that no sound hardware is needed. ParseCardText splits the text into number, name and host API.
 * ChooseCard matches these against a device list and gives an index with a note and perhaps a new
 * text for the field, or else an error. FindCardAgain does the lookup for a card that went away
 * and gives an index or kCardAbsent. Numbers in the text count from 1 while device indexes count
 * from 0.
 */
#include "engine/card_choice.h"

#include <gtest/gtest.h>

namespace tarnvik {
namespace {

// Expected indexes and texts below depend on this order: the USB entry has index 1 and so reads "2
// USB Audio CODEC: - (hw:3,0) [ALSA]".
const std::vector<OutputDeviceInfo> kDevices = {
    {0, "HDA Intel PCH: ALC892 Analog (hw:0,0)", "ALSA", 48000, false},
    {1, "USB Audio CODEC: - (hw:3,0)", "ALSA", 48000, false},
    {2, "pulse", "ALSA", 44100, false},
    {3, "default", "ALSA", 44100, true},
    {4, "system", "JACK Audio Connection Kit", 48000, false},
};

// Two interfaces of one make: ALSA's numbers are all that tells them apart.
const std::vector<OutputDeviceInfo> kTwins = {
    {0, "USB Audio CODEC: - (hw:1,0)", "ALSA", 48000, false},
    {1, "USB Audio CODEC: - (hw:2,0)", "ALSA", 48000, false},
};

// Square brackets give the host API only when a name stands before them, so "[ALSA]" alone is a
// name, and the round brackets of "(hw:2,0)" stay in the name. "-1 Auto" is both automatic and
// numbered, while "auto" has no number and leaves the name empty.
TEST(CardText, ReadsTheDefaultANumberANameAndItsHostApi) {
  struct Case {
    const char* text;
    bool automatic, numbered;
    int number;
    const char* name;
    const char* hostApi;
  };
  const Case cases[] = {
      {"-1 Auto", true, true, -1, "Auto", ""},
      {"auto", true, false, 0, "", ""},
      {" 5 ", false, true, 5, "", ""},
      {"5 USB Audio CODEC: - (hw:2,0) [ALSA]", false, true, 5, "USB Audio CODEC: - (hw:2,0)", "ALSA"},
      {"2 system [JACK Audio Connection Kit]", false, true, 2, "system", "JACK Audio Connection Kit"},
      {"usb codec", false, false, 0, "usb codec", ""},
      {"5 USB Audio CODEC", false, true, 5, "USB Audio CODEC", ""},  // as the window listed it before
      {"[ALSA]", false, false, 0, "[ALSA]", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const CardText card = ParseCardText(c.text);
    EXPECT_EQ(card.automatic, c.automatic);
    EXPECT_EQ(card.numbered, c.numbered);
    EXPECT_EQ(card.number, c.number);
    EXPECT_EQ(card.name, c.name);
    EXPECT_EQ(card.hostApi, c.hostApi);
  }
}

TEST(CardChoice, ANameFindsItsDeviceWhereverItIsNow) {
  struct Case {
    const char* what;
    const std::vector<OutputDeviceInfo>* devices;
    const char* text;
    // Counted from 0, so the text "3" expects 2; -1 is the default output.
    int deviceIndex;
    const char* cardText;  // the text the Card field takes on; "" stays as it was
    // False just for the default and for bare numbers. A name gives a note even when its device
    // has not moved.
    bool noted;
  };
  // The name goes before the number. "5 USB Audio CODEC: - (hw:1,0) [ALSA]" has no exact match,
  // but apart from the hw numbers it fits index 1 alone, so the field becomes number 2 with
  // hw:3,0. When no name fits, the number decides and the field keeps its text: "4 Behringer..."
  // gives index 3. For twins that fit alike, the number picks one of them.
  const Case cases[] = {
      {"the default output", &kDevices, "-1 Auto", -1, "", false},
      {"a number alone", &kDevices, "3", 2, "", false},
      {"a number beyond the list still reaches its device", &kDevices, "9", 8, "", false},
      {"the name where it was", &kDevices, "2 USB Audio CODEC: - (hw:3,0) [ALSA]", 1, "2 USB Audio CODEC: - (hw:3,0) [ALSA]", true},
      {"moved from 5 to 2", &kDevices, "5 USB Audio CODEC: - (hw:3,0) [ALSA]", 1, "2 USB Audio CODEC: - (hw:3,0) [ALSA]", true},
      {"moved, and ALSA numbered it anew", &kDevices, "5 USB Audio CODEC: - (hw:1,0) [ALSA]", 1,
       "2 USB Audio CODEC: - (hw:3,0) [ALSA]", true},
      {"saved without a host API", &kDevices, "1 pulse", 2, "3 pulse [ALSA]", true},
      {"gone: the number it had", &kDevices, "4 Behringer UCA202 (hw:4,0) [ALSA]", 3, "", true},
      {"gone, and its number with it", &kDevices, "12 Behringer UCA202 (hw:4,0) [ALSA]", 11, "", true},
      {"a part of a name, in any case", &kDevices, "usb audio", 1, "2 USB Audio CODEC: - (hw:3,0) [ALSA]", true},
      {"a part with its host API", &kDevices, "SYSTEM [jack", 4, "5 system [JACK Audio Connection Kit]", true},
      {"the whole name without a number", &kDevices, "pulse [ALSA]", 2, "3 pulse [ALSA]", true},
      {"twins: the exact name", &kTwins, "7 USB Audio CODEC: - (hw:2,0) [ALSA]", 1, "2 USB Audio CODEC: - (hw:2,0) [ALSA]", true},
      {"twins renumbered: the one at its number", &kTwins, "1 USB Audio CODEC: - (hw:5,0) [ALSA]", 0,
       "1 USB Audio CODEC: - (hw:1,0) [ALSA]", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CardChoice choice = ChooseCard(c.text, *c.devices);
    EXPECT_EQ(choice.error, "");
    EXPECT_EQ(choice.deviceIndex, c.deviceIndex);
    EXPECT_EQ(choice.cardText, c.cardText);
    EXPECT_EQ(!choice.note.empty(), c.noted) << choice.note;
  }
  EXPECT_EQ(ChooseCard("5 USB Audio CODEC: - (hw:1,0) [ALSA]", kDevices).note,
            "Card '5 USB Audio CODEC: - (hw:1,0) [ALSA]' is device 2, USB Audio CODEC: - (hw:3,0) [ALSA]");
  EXPECT_EQ(ChooseCard("4 Behringer UCA202 (hw:4,0) [ALSA]", kDevices).note,
            "Card '4 Behringer UCA202 (hw:4,0) [ALSA]' is not among the devices: device 4, default, by its number");
}

// A name that selects no device, or several, stops the Run and lists what there is.
TEST(CardChoice, AnUnknownOrAmbiguousNameIsAnErrorListingTheDevices) {
  struct Case {
    const std::vector<OutputDeviceInfo>* devices;
    const char* text;
    // A fragment looked for anywhere in the message, so a row need not spell out the whole device
    // list.
    const char* error;
  };
  // These fail because no number can settle them: "Behringer" has none, and the 7 before the
  // twins' name points at neither twin. The host API is searched along with the name, in any case
  // of letters, which is why "a" fits all 5 devices: "pulse" has no such letter, but its "ALSA"
  // does.
  const Case cases[] = {
      {&kDevices, "Behringer", "Card 'Behringer' names no output device; the devices:\n"},
      {&kDevices, "a", "Card 'a' fits 5 devices; the devices:\n"},
      {&kDevices, "pulse [JACK Audio Connection Kit]", "Card 'pulse [JACK Audio Connection Kit]' names no output device"},
      {&kTwins, "usb", "Card 'usb' fits 2 devices; the devices:\n1 USB Audio CODEC: - (hw:1,0) [ALSA]\n"
                       "2 USB Audio CODEC: - (hw:2,0) [ALSA]"},
      {&kTwins, "7 USB Audio CODEC: - (hw:5,0) [ALSA]", "fits 2 devices alike"},
      {nullptr, "usb", "Card 'usb' names no output device; no sound output device found"},
  };
  const std::vector<OutputDeviceInfo> none;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const CardChoice choice = ChooseCard(c.text, c.devices ? *c.devices : none);
    EXPECT_NE(choice.error.find(c.error), std::string::npos) << choice.error;
  }
  const std::string listed = ChooseCard("Behringer", kDevices).error;
  for (const OutputDeviceInfo& d : kDevices) EXPECT_NE(listed.find(CardTextOf(d)), std::string::npos) << d.name;
}

// Unlike ChooseCard, FindCardAgain does not fall back on the number when a name is gone, since
// that would send the audio to a different device.
TEST(CardChoice, ACardThatWentAwayIsFoundAgainByItsNameOrNotAtAll) {
  const std::vector<OutputDeviceInfo> unplugged = {kDevices[0], kDevices[2], kDevices[3]};
  // Plugged in again after the other card: the same interface, another number.
  const std::vector<OutputDeviceInfo> replugged = {
      {0, "HDA Intel PCH: ALC892 Analog (hw:0,0)", "ALSA", 48000, false},
      {1, "pulse", "ALSA", 44100, false},
      {2, "default", "ALSA", 44100, true},
      {3, "USB Audio CODEC: - (hw:4,0)", "ALSA", 48000, false},
  };
  struct Case {
    const char* what;
    const std::vector<OutputDeviceInfo>* devices;
    const char* text;
    int deviceIndex;
  };
  // "-1 Auto" needs no list and stays -1 even when nothing is listed. The replugged interface went
  // from hw:3,0 to hw:4,0 and is still found, at index 3, by the rest of its name.
  const Case cases[] = {
      {"the default output", &kDevices, "-1 Auto", -1},
      {"the default output, nothing listed", nullptr, "-1 Auto", -1},
      {"a number alone", &unplugged, "3", 2},
      {"the name where it was", &kDevices, "2 USB Audio CODEC: - (hw:3,0) [ALSA]", 1},
      {"the name gone: not the number, which is another device now", &unplugged,
       "2 USB Audio CODEC: - (hw:3,0) [ALSA]", kCardAbsent},
      {"the name back under another number", &replugged, "2 USB Audio CODEC: - (hw:3,0) [ALSA]", 3},
      {"nothing listed at all", nullptr, "2 USB Audio CODEC: - (hw:3,0) [ALSA]", kCardAbsent},
      {"twins told apart by the number", &kTwins, "2 USB Audio CODEC: - (hw:2,0) [ALSA]", 1},
  };
  const std::vector<OutputDeviceInfo> none;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FindCardAgain(c.text, c.devices ? *c.devices : none), c.deviceIndex);
  }
}

}  // namespace
}  // namespace tarnvik
