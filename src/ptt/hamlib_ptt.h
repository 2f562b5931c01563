#pragma once

#include <string>

#include "ptt/ptt_line.h"

struct s_rig;  // Hamlib's RIG, kept out of this header

namespace tarnvik {

// Keys through a rig's CAT command via Hamlib. The rig is held open only while keyed.
class HamlibPtt : public PttLine {
 public:
  // port empty: the rig's default (none for the dummy, model 1); baud 0: the rig's default.
  HamlibPtt(int model, std::string port, int baud);
  HamlibPtt(const HamlibPtt&) = delete;
  HamlibPtt& operator=(const HamlibPtt&) = delete;
  ~HamlibPtt() override;

  bool Key(bool on, std::string& error) override;
  bool Keyed() const override { return keyed_; }
  std::string Describe() const override;

  // What the rig itself reports; only while keyed (the rig is closed otherwise).
  bool ReadBack(bool& keyed, std::string& error);

 private:
  bool Open(std::string& error);
  void Release();
  std::string Failure(int code) const;

  int model_;
  std::string port_;
  int baud_;
  s_rig* rig_ = nullptr;
  bool keyed_ = false;
};

}  // namespace tarnvik
