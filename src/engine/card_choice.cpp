/*
 * Turns the operator's Card text into the index of a sound output device and, for a device found
 * by name, into a fresh Card text. The text is split into number, name and host API, and the name
 * is compared with the listed devices: whole, then without ALSA's numbers, then, if the text had
 * no number, as a part of a name. A number alone skips the comparison. Nothing is kept between
 * calls. The search for a card that went away makes the same choice, but turns down a named card
 * that was not found by its name.
 */
#include "engine/card_choice.h"

#include <algorithm>
#include <cctype>

#include "engine/engine_config.h"

namespace tarnvik {
namespace {

std::string Trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// ALSA puts its card and device numbers in the name ("USB Audio CODEC: - (hw:2,0)"), and
// they change when USB devices come up in another order.
std::string WithoutAlsaNumbers(const std::string& name) {
  // "USB Audio CODEC: - (hw:2,0)" becomes "usb audio codec: -", and "(plughw:2,0)" is dropped the
  // same way. A closing bracket that does not hold two all-digit numbers round a comma stays part
  // of the name, so "Line (front)" only loses its capital.
  const std::string t = Trimmed(name);
  const auto open = t.rfind('(');
  if (open == std::string::npos || t.back() != ')') return Lower(t);
  std::string inside = t.substr(open + 1, t.size() - open - 2);
  if (inside.rfind("plug", 0) == 0) inside.erase(0, 4);
  if (inside.rfind("hw:", 0) != 0) return Lower(t);
  const std::string numbers = inside.substr(3);
  const auto comma = numbers.find(',');
  auto digits = [](const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
  };
  if (comma == std::string::npos || !digits(numbers.substr(0, comma)) || !digits(numbers.substr(comma + 1)))
    return Lower(t);
  return Lower(Trimmed(t.substr(0, open)));
}

std::string Listed(const std::vector<OutputDeviceInfo>& devices) {
  if (devices.empty()) return "no sound output device found";
  std::string list = "the devices:";
  for (const OutputDeviceInfo& d : devices) {
    list += '\n';
    list += CardTextOf(d);
  }
  return list;
}

std::vector<const OutputDeviceInfo*> Matching(const std::vector<OutputDeviceInfo>& devices, const CardText& card,
                                              bool (*same)(const OutputDeviceInfo&, const CardText&)) {
  // The pointers lead into devices, so they hold only as long as the caller's list is left as it
  // is.
  std::vector<const OutputDeviceInfo*> found;
  for (const OutputDeviceInfo& d : devices)
    if ((card.hostApi.empty() || Lower(card.hostApi) == Lower(d.hostApi)) && same(d, card)) found.push_back(&d);
  return found;
}

}  // namespace

CardText ParseCardText(const std::string& text) {
  CardText card;
  const std::string t = Trimmed(text);
  if (Lower(t) == "auto") {
    card.automatic = true;
    return card;
  }
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  // A sign with no digit after it makes no number: the whole text, sign included, then stays the
  // name.
  const std::size_t digits = i;
  while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
  card.numbered = i > digits;
  std::string rest = t;
  if (card.numbered) {
    card.number = FieldInteger(t);
    card.automatic = card.number == -1;
    rest = Trimmed(t.substr(i));
  }
  if (rest.size() > 2 && rest.back() == ']') {
    const auto open = rest.rfind(" [");
    if (open != std::string::npos) {
      // In "CODEC [ALSA]" open is 5 and the size 12, so 12 - 5 - 3 = 4 characters are taken,
      // "ALSA". Searching from the end lets the name hold brackets of its own.
      card.hostApi = rest.substr(open + 2, rest.size() - open - 3);
      rest = Trimmed(rest.substr(0, open));
    }
  }
  card.name = rest;
  return card;
}

CardChoice ChooseCard(const std::string& cardText, const std::vector<OutputDeviceInfo>& devices) {
  CardChoice choice;
  const CardText card = ParseCardText(cardText);
  if (card.automatic) return choice;
  // The number's device stands unless a match by name replaces it below.
  choice.deviceIndex = DeviceIndexFromCard(cardText);
  if (card.name.empty()) return choice;

  const std::string quoted = "Card '" + Trimmed(cardText) + "'";
  auto take = [&](const OutputDeviceInfo& d) {
    choice.deviceIndex = d.deviceIndex;
    choice.cardText = CardTextOf(d);
    choice.note = quoted + " is device " + std::to_string(d.deviceIndex + 1) + ", " + d.name +
                  (d.hostApi.empty() ? "" : " [" + d.hostApi + "]");
    return choice;
  };
  // The name as it was saved, then without ALSA's numbers; several alike: the one at the
  // number, if it is one of them.
  using Rule = bool (*)(const OutputDeviceInfo&, const CardText&);
  const Rule rules[] = {
      [](const OutputDeviceInfo& d, const CardText& c) { return d.name == c.name; },
      [](const OutputDeviceInfo& d, const CardText& c) { return WithoutAlsaNumbers(d.name) == WithoutAlsaNumbers(c.name); },
  };
  // The looser rule is tried only when the exact one finds nothing. With two devices of the same
  // name at indexes 3 and 6, "4 USB" takes index 3 because 4 - 1 = 3, while "USB" or "9 USB" ends
  // here with an error instead of a guess.
  for (const Rule rule : rules) {
    const auto found = Matching(devices, card, rule);
    if (found.size() == 1) return take(*found.front());
    for (const OutputDeviceInfo* d : found)
      if (card.numbered && d->deviceIndex == card.number - 1) return take(*d);
    if (found.size() > 1) {
      choice.error = quoted + " fits " + std::to_string(found.size()) + " devices alike; " + Listed(devices);
      return choice;
    }
  }
  if (card.numbered) {
    // Saved with a name that is gone: the number it had is the operator's second choice.
    const int index = choice.deviceIndex;
    choice.note = quoted + " is not among the devices: ";
    // The range check guards devices[index]. Either way error and cardText stay empty, which is
    // how FindCardAgain tells this fallback from a match by name.
    if (index >= 0 && index < static_cast<int>(devices.size())) {
      choice.note += "device " + std::to_string(index + 1) + ", " + devices[index].name + ", by its number";
    } else {
      choice.note += "its number names no device either";
    }
    return choice;
  }
  // The part must occur in one piece, so "codec [alsa]" fits only an ALSA device whose name ends
  // in "codec".
  const std::string part = Lower(card.name + (card.hostApi.empty() ? "" : " [" + card.hostApi + "]"));
  std::vector<const OutputDeviceInfo*> found;
  for (const OutputDeviceInfo& d : devices)
    if (Lower(d.name + " [" + d.hostApi + "]").find(part) != std::string::npos) found.push_back(&d);
  if (found.size() == 1) return take(*found.front());
  choice.error = quoted + (found.empty() ? " names no output device; "
                                         : " fits " + std::to_string(found.size()) + " devices; ") +
                 Listed(devices);
  return choice;
}

int FindCardAgain(const std::string& cardText, const std::vector<OutputDeviceInfo>& devices) {
  const CardText card = ParseCardText(cardText);
  if (card.automatic || card.name.empty()) return DeviceIndexFromCard(cardText);
  const CardChoice choice = ChooseCard(cardText, devices);
  // Found by its name (or a part of it) is the one way ChooseCard sets the text.
  if (!choice.error.empty() || choice.cardText.empty()) return kCardAbsent;
  return choice.deviceIndex;
}

}  // namespace tarnvik
