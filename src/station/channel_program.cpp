/*
 * Keeps one channel's entries to come, moves their head into the next slot, and remembers failures
 * so that a caller tells each one once. Nothing here transmits: callers report what went out or
 * failed, and views follow changed().
 */
#include "station/channel_program.h"

namespace tarnvik {

void ChannelProgram::SetNext(const QString& entry) {
  if (entry == next_) return;
  next_ = entry;
  emit changed();
}

void ChannelProgram::ForgetFailures() {
  failed_.clear();
  failedEntry_.clear();
  failureReason_.clear();
  sentSinceLoad_ = false;
  stallTold_ = false;
}

void ChannelProgram::Load(const QStringList& entries) {
  next_.clear();
  entries_ = entries;
  ForgetFailures();
  emit changed();
}

void ChannelProgram::EndWithCaption(const QString& text) {
  // onAir_ is left alone, so Shown() still gives the file going out, and the caption appears only
  // after EndOnAir().
  next_ = "$- " + text;
  entries_.clear();
  emit changed();
}

void ChannelProgram::Append(const QString& entry) {
  entries_.append(entry);
  emit changed();
}

void ChannelProgram::Clear() {
  if (next_.isEmpty() && entries_.isEmpty() && onAir_.isEmpty()) return;
  next_.clear();
  entries_.clear();
  onAir_.clear();
  emit changed();
}

bool ChannelProgram::Advance() {
  if (entries_.isEmpty()) return false;
  next_ = entries_.takeFirst();
  emit changed();
  return true;
}

void ChannelProgram::StartOnAir(const QString& entry) {
  onAir_ = entry;
  failed_.clear();
  failedEntry_.clear();
  failureReason_.clear();
  sentSinceLoad_ = true;
  emit changed();
}

void ChannelProgram::EndOnAir() {
  if (onAir_.isEmpty()) return;
  onAir_.clear();
  emit changed();
}

bool ChannelProgram::NoteFailure(const QString& entry, const QString& reason) {
  // A repeat leaves the last failure as it was: after A, B and A again, failedEntry_ is still B.
  if (failed_.contains(entry)) return false;
  failed_.insert(entry);
  failedEntry_ = entry;
  failureReason_ = reason;
  emit changed();
  return true;
}

bool ChannelProgram::NoteStalled() {
  if (sentSinceLoad_ || stallTold_) return false;
  stallTold_ = true;
  return true;
}

ChannelPrograms::ChannelPrograms() {
  for (auto& program : programs_) program = std::make_unique<ChannelProgram>();
}

}  // namespace tarnvik
