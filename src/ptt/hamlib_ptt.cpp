#include "ptt/hamlib_ptt.h"

#include <hamlib/rig.h>

#include <utility>

namespace tarnvik {
namespace {

void SilenceHamlib() {
  static const bool silenced = [] {
    rig_set_debug(RIG_DEBUG_NONE);
    return true;
  }();
  (void)silenced;
}

// rigerror() in Hamlib 4.5 prefixes its message with the saved debug trace; the message
// is the last line.
std::string HamlibErrorText(int code) {
  const char* raw = rigerror(code);
  std::string text = raw != nullptr ? raw : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  const size_t newline = text.rfind('\n');
  if (newline != std::string::npos) text.erase(0, newline + 1);
  if (text.empty()) text = "Hamlib error " + std::to_string(code);
  return text;
}

}  // namespace

HamlibPtt::HamlibPtt(int model, std::string port, int baud)
    : model_(model), port_(std::move(port)), baud_(baud) {
  SilenceHamlib();
}

HamlibPtt::~HamlibPtt() {
  std::string ignored;
  Key(false, ignored);
  Release();
}

bool HamlibPtt::Key(bool on, std::string& error) {
  const bool was_closed = rig_ == nullptr;
  if (!on && was_closed) return true;
  if (was_closed && !Open(error)) return false;
  const int code = rig_set_ptt(rig_, RIG_VFO_CURR, on ? RIG_PTT_ON : RIG_PTT_OFF);
  if (code != RIG_OK) {
    error = Failure(code);
    // A failed unkey keeps the rig open so a retry, or the destructor, can unkey.
    if (was_closed) Release();
    return false;
  }
  keyed_ = on;
  if (!on) Release();
  return true;
}

bool HamlibPtt::ReadBack(bool& keyed, std::string& error) {
  if (rig_ == nullptr) {
    error = Describe() + " is not open";
    return false;
  }
  ptt_t ptt = RIG_PTT_OFF;
  const int code = rig_get_ptt(rig_, RIG_VFO_CURR, &ptt);
  if (code != RIG_OK) {
    error = Failure(code);
    return false;
  }
  keyed = ptt != RIG_PTT_OFF;
  return true;
}

std::string HamlibPtt::Describe() const {
  std::string text = "Hamlib rig " + std::to_string(model_);
  if (!port_.empty()) text += " on " + port_;
  return text;
}

bool HamlibPtt::Open(std::string& error) {
  RIG* rig = rig_init(model_);
  if (rig == nullptr) {
    error = "unknown Hamlib rig model " + std::to_string(model_);
    return false;
  }
  int code = RIG_OK;
  if (!port_.empty()) {
    code = rig_set_conf(rig, rig_token_lookup(rig, "rig_pathname"), port_.c_str());
  }
  if (baud_ > 0) rig->state.rigport.parm.serial.rate = baud_;
  // Some rigs, the dummy among them, declare no PTT type, and Hamlib then refuses
  // rig_set_ptt; CAT is what we mean.
  if (rig->state.pttport.type.ptt == RIG_PTT_NONE) {
    rig_set_conf(rig, rig_token_lookup(rig, "ptt_type"), "RIG");
  }
  if (code == RIG_OK) code = rig_open(rig);
  if (code != RIG_OK) {
    error = Failure(code);
    rig_cleanup(rig);
    return false;
  }
  rig_ = rig;
  return true;
}

void HamlibPtt::Release() {
  if (rig_ == nullptr) return;
  rig_close(rig_);
  rig_cleanup(rig_);
  rig_ = nullptr;
}

std::string HamlibPtt::Failure(int code) const {
  return Describe() + ": " + HamlibErrorText(code);
}

}  // namespace tarnvik
