#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>

#include "engine/engine_config.h"
#include "engine/frequency_plan.h"

namespace tarnvik {

using ChannelPlans = std::array<ChannelPlan, kChannelCount>;
// A line of the channel's own, or none: the channel follows the present rule.
using PlanLines = std::array<std::optional<ChannelPlan>, kChannelCount>;

inline constexpr double kMinLevelDb = -30.0;
// A channel's level as the plan takes it: held to 0..-30 dB.
double BoundLevel(double db) noexcept;

// What a plan file's text gives: its lines by channel, and one note per line skipped.
struct PlanFileText {
  PlanLines lines;
  int count = 0;
  QStringList problems;  // "line 4: unknown mode PSK250 - skipped"
  std::array<int, kChannelCount> rows{};  // the line each channel's came from, 1.., 0 for none
};

// "N MODE FREQ [LEVEL [RSID]]" a line, "//" to the line's end a comment. A second line
// for a channel is skipped: a mistyped number must not quietly replace another line.
PlanFileText ParseChannelPlan(const QByteArray& text);
// Every line of its own in that form, in channel order, under a note on the format.
QByteArray FormatChannelPlan(const PlanLines& lines);
// The file's text with the lines put in: a channel's line where the file had it (as it
// stood when unchanged, with its comment when changed), new ones at the end, removed
// ones gone. Comments, blank lines and lines that were skipped stay as the operator
// wrote them. An empty text gives FormatChannelPlan's.
QByteArray MergeChannelPlan(const QByteArray& text, const PlanLines& lines);

// The channel plan: sixteen channels, each by the rule (the operator's mode at
// Freq + (N - 1) x Shift, 0 dB, no RSID) or a line of its own; ChannelPlan.ini holds the
// lines. From Run to Stop it holds the run's plan as well, which $Mode changes, and the
// lines are locked. The window shows it and edits the lines. Window thread.
class ChannelPlanModel : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kFileName = "ChannelPlan.ini";

  using QObject::QObject;

  // The Freq, Shift and mode fields, for the channels by the rule.
  void SetRule(std::uint32_t base, std::int32_t spacing, int mode);
  ChannelPlan RuleLine(int channel) const { return DefaultChannelPlan(rule_, channel); }

  const std::optional<ChannelPlan>& Line(int channel) const { return lines_[channel]; }
  // The line, or the rule's.
  ChannelPlan Effective(int channel) const { return lines_[channel].value_or(RuleLine(channel)); }
  int LineCount() const;
  // Edits the file does not have yet.
  bool Unsaved() const { return unsaved_; }
  // The operator's edit; refused (false) while running. The level is held to its range.
  bool SetLine(int channel, std::optional<ChannelPlan> line);

  // Replaces every line with the file's (none when it is missing) and returns the
  // problems to log: each skipped line once, not again while the file stays as it is.
  QStringList ReadFile(const QString& path);
  bool WriteFile(const QString& path, QString& why);

  // The lines over the rule's channels of a run's configuration.
  void ApplyTo(EngineConfig& config) const;

  void BeginRun(const EngineConfig& config);
  void EndRun();
  bool Running() const { return running_; }
  const ChannelPlans& RunPlan() const { return run_.channels; }
  // What the run's plan would be with that line for the channel; the refusal and the
  // warnings the change brings.
  PlanCheck CheckRunChange(int channel, const ChannelPlan& line) const;
  void ChangeRunLine(int channel, const ChannelPlan& line);
  // The run's line while running, else the effective one.
  ChannelPlan Shown(int channel) const { return running_ ? run_.channels[channel] : Effective(channel); }

 signals:
  void changed();

 private:
  EngineConfig rule_;
  PlanLines lines_;
  bool unsaved_ = false;
  bool running_ = false;
  EngineConfig run_;
  QStringList reported_;  // the problems told at the last read
};

}  // namespace tarnvik
