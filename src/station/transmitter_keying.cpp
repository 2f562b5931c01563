/*
 * Carries the key line through one run: Prepare makes it, Key switches it and posts the result,
 * OnKeyed logs or shows that result, and Release unkeys and drops it. The post has only two flags,
 * so the reason of a failure travels through error_ under errorMutex_. line_ has no lock of its
 * own, so Prepare and Release must not overlap with Key.
 */
#include "station/transmitter_keying.h"

#include "station/operator_log.h"

namespace tarnvik {

TransmitterKeying::TransmitterKeying(OperatorLog& log, MessageBoxFunction box, LineFactory factory, bool writeLog)
    : log_(log),
      box_(std::move(box)),
      factory_(factory ? std::move(factory) : LineFactory(MakePttLine)),
      writeLog_(writeLog) {}

TransmitterKeying::~TransmitterKeying() { Release(); }

bool TransmitterKeying::Prepare(const QString& text) {
  Release();
  PttSetting setting;
  std::string why;
  if (!ParsePttSetting(text.toStdString(), setting, why)) {
    Fail("*Err PTT " + text + ": " + QString::fromStdString(why));
    return false;
  }
  // Nothing to key: VOX keys on the audio itself.
  if (setting.method == PttSetting::Method::kNone || setting.method == PttSetting::Method::kVox) return true;
  line_ = factory_(setting);
  if (line_) describe_ = line_->Describe();
  return true;
}

void TransmitterKeying::Key(bool on, EngineEvents& post) noexcept {
  // A line that failed to key has nothing to release.
  if (!line_ || (!on && !line_->Keyed())) return;
  std::string why;
  bool ok = false;
  // Key is noexcept, so an exception let through here would end the program.
  try {
    ok = line_->Key(on, why);
  } catch (...) {
    why = "unexpected failure";
  }
  // Stored before the post, so that OnKeyed finds the reason when the report arrives.
  if (!ok) RememberFailure(why);
  post.TransmitterKeyed(on, ok);
}

void TransmitterKeying::OnKeyed(bool on, bool ok) {
  const QString what = QString::fromStdString(describe_);
  if (ok) {
    log_.WriteLog(QString("PTT %1 (%2)").arg(on ? "on" : "off", what).toLatin1());
    return;
  }
  std::string why;
  {
    std::lock_guard lock(errorMutex_);
    why = error_;
  }
  // The reason names the rig or the port already.
  Fail(QString("*Err PTT %1: %2").arg(on ? "on" : "off", QString::fromStdString(why)));
}

void TransmitterKeying::Release() {
  if (!line_) return;
  if (line_->Keyed()) {
    std::string why;
    const bool ok = line_->Key(false, why);
    if (!ok) RememberFailure(why);
    OnKeyed(false, ok);
  }
  line_.reset();
}

void TransmitterKeying::RememberFailure(const std::string& why) {
  std::lock_guard lock(errorMutex_);
  error_ = why;
}

void TransmitterKeying::Fail(const QString& text) {
  // Without a box the failure is logged even when writeLog_ is false, or it would be lost.
  if (writeLog_ || !box_) log_.WriteLog(text.toLatin1());
  if (box_) box_(text, true);
}

}  // namespace tarnvik
