/*
 * Keeps a channel's current entry apart from the queue behind it; changed() goes out only after
 * the fields are set, so a slot finds the finished state.
 */
#include "programming/channel_program.h"

namespace tarnvik {

void ChannelProgram::SetCurrent(const QString& entry) {
  // Setting the same text again emits nothing, so a view that writes back what it was shown starts
  // no loop of signals.
  if (entry == current_) return;
  current_ = entry;
  emit changed();
}

void ChannelProgram::Load(const QStringList& entries) {
  current_.clear();
  entries_ = entries;
  emit changed();
}

void ChannelProgram::EndWithCaption(const QString& text) {
  current_ = "$- " + text;
  entries_.clear();
  emit changed();
}

void ChannelProgram::Append(const QString& entry) {
  entries_.append(entry);
  emit changed();
}

void ChannelProgram::Clear() {
  if (current_.isEmpty() && entries_.isEmpty()) return;
  current_.clear();
  entries_.clear();
  emit changed();
}

bool ChannelProgram::Advance() {
  if (entries_.isEmpty()) return false;
  current_ = entries_.takeFirst();
  emit changed();
  return true;
}

ChannelPrograms::ChannelPrograms() {
  for (auto& program : programs_) program = std::make_unique<ChannelProgram>();
}

}  // namespace tarnvik
