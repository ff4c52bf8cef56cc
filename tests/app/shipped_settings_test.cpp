// The settings file that ships: its display boxes ask in the first bubble
// and answer in the second; run at log-on is off and reviews are on.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/dialog_state.h"
#include "app/profile.h"
#include "core/codec.h"
#include "review/bubble_cycle.h"

namespace velmarind {
namespace {

const std::filesystem::path kShipped = std::filesystem::path(VELMARIND_SOURCE_DIR) / "resources/dat/Velmarind.ini";

TEST(ShippedSettingsTest, TheFirstBubbleAsksWithTheWordAndTheSecondAnswers) {
  const CProfile settings(kShipped);
  const DisplayBoxes boxes =
      UnpackFlags(settings.GetInt(u"Setting", u"Flag1", 0), settings.GetInt(u"Setting", u"Flag2", 0));
  ASSERT_TRUE(boxes.twoParts);
  WordEntry e;
  e.nNumber = 1;
  e.strWord = u"猫";
  e.strReading = u"ねこ";
  e.strNote = u"猫咪";
  e.SetPos(u"名词");
  // Part 1: the word and nothing that gives the answer away.
  EXPECT_EQ(ComposeBubble(e, boxes.part1, false), u"猫");
  // Part 2: reading, meaning and part of speech.
  const Text answer = ComposeBubble(e, boxes.part2, true);
  for (const char16_t* field : {u"ねこ", u"猫咪", u"名词"}) EXPECT_NE(answer.find(field), Text::npos) << ToUtf8(field);
  EXPECT_EQ(answer.find(u"猫\n"), Text::npos) << ToUtf8(answer);
}

// A new user's first start registers nothing at log-on until asked: the
// shipped file says AutoRun=0 (the program's own default, 1, stays for a
// settings file without the line).
TEST(ShippedSettingsTest, RunAtLogOnIsOffUntilTheUserTicksIt) {
  const CProfile settings(kShipped);
  EXPECT_EQ(settings.GetInt(u"Setting", u"AutoRun", 1), 0);
  EXPECT_EQ(settings.GetString(u"Setting", u"AutoRun", u"absent"), u"0");
}

// A new user has reviews from the first day; a settings file without the
// key (the original program's) keeps them off.
TEST(ShippedSettingsTest, ReviewsAreOn) {
  const CProfile settings(kShipped);
  EXPECT_EQ(settings.GetInt(u"Setting", u"Review", 0), 1);
}

}  // namespace
}  // namespace velmarind
