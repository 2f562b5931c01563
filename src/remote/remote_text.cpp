#include "remote/remote_text.h"

#include <algorithm>
#include <string_view>

#include "channel/channels.h"
#include "programming/text_macros.h"
#include "station/station_model.h"

namespace tarnvik {

bool RemoteText::Send(RemoteWriter& writer, int channel, const QByteArray& typed, bool expandMacros) {
  if (typed.isEmpty() || !Channels::Valid(channel)) return true;
  model_.SetStatus(channel, STATUS_FILE);
  ChannelControl& control = channels_[channel];
  if (!control.Available()) return false;  // no engine: the text goes nowhere
  const ChannelControl::Speaking speaking(control, writer.source, true);
  // Line ends are no typing of the user's (the one that closed a password, say).
  const bool typing = std::any_of(typed.begin(), typed.end(), [](char c) { return c != '\r' && c != '\n'; });
  // A channel still signing off its last user is as good as off; one welcomed already is on.
  const bool off = !control.Welcoming() && (!model_.TxOn(channel) || control.Closing());
  const QByteArray text = expandMacros ? macros_.Expand(typed) : typed;
  if (off && !typing) return true;
  const std::string_view bytes(text.constData(), static_cast<std::size_t>(text.size()));
  if (off) control.WelcomeRemoteUser();
  const bool first = typing && (off || writer.firstTextDue);
  if (typing) writer.firstTextDue = false;
  return first ? control.SendFirstText(bytes) : control.SendText(bytes);
}

}  // namespace tarnvik
