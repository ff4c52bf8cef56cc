// A recording bubble host: the timer's arms and stops, balloons with their
// timeouts, tooltips and status lines, in order; the display boxes as the
// test sets them.
#pragma once

#include <vector>

#include "core/text.h"
#include "review/bubble_cycle.h"

namespace velmarind {

class FakeBubbleHost : public IBubbleHost {
 public:
  enum class Kind { Arm, Stop, Balloon, Tooltip, Status };
  struct Call {
    Kind kind;
    long long n = 0;  // waiting time (s), timeout (s) or mastered count
    Text text;
    uint32_t periodMs = 0;  // Arm: the period the timer runs at
  };

  bool twoParts = true;
  PartBoxes part1{true, false, false, false};  // the word
  PartBoxes part2{false, true, true, false};   // reading and note
  std::vector<Call> calls;

  bool TwoParts() const override { return twoParts; }
  PartBoxes Part1() const override { return part1; }
  PartBoxes Part2() const override { return part2; }
  // Like the dialog: the waiting time becomes the period through TimerPeriodMs.
  void ArmTimer1(uint32_t seconds) override { calls.push_back({Kind::Arm, seconds, {}, TimerPeriodMs(seconds)}); }
  void StopTimer1() override { calls.push_back({Kind::Stop, 0, {}}); }
  void ShowBalloonTip(TextView text, uint32_t timeoutSec) override {
    calls.push_back({Kind::Balloon, timeoutSec, Text(text)});
  }
  void SetTooltip(TextView text) override { calls.push_back({Kind::Tooltip, 0, Text(text)}); }
  void ShowMasteredStatus(int mastered) override { calls.push_back({Kind::Status, mastered, {}}); }
  Text StartHint() const override { return hint.empty() ? IBubbleHost::StartHint() : hint; }
  Text hint;  // empty: the default hint

  std::vector<Call> Of(Kind kind) const {
    std::vector<Call> out;
    for (const Call& c : calls)
      if (c.kind == kind) out.push_back(c);
    return out;
  }
};

}  // namespace velmarind
