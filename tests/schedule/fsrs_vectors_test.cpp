// The schedule replays the reference vectors that tools/fsrs_vectors made
// from ts-fsrs: every answer of every sequence gives the same stability and
// difficulty (to 1e-9) and the same interval, due day, counts and phase.
#include "schedule/fsrs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace velmarind {
namespace {

struct Step {
  LearningDay day;
  int rating;
  int32_t elapsed, scheduled;
  LearningDay due;
  double stability, difficulty;
  int32_t reps, lapses;
  int state;
};

struct Sequence {
  std::string name;
  std::vector<Step> steps;
};

std::vector<Sequence> ReadVectors() {
  std::ifstream in(VELMARIND_SOURCE_DIR "/tests/schedule/fixtures/fsrs_vectors.txt");
  std::vector<Sequence> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    if (line.rfind("case ", 0) == 0) {
      out.push_back({line.substr(5), {}});
      continue;
    }
    Step s{};
    fields >> s.day >> s.rating >> s.elapsed >> s.scheduled >> s.due >> s.stability >> s.difficulty >> s.reps >>
        s.lapses >> s.state;
    EXPECT_TRUE(fields && !out.empty()) << "bad vector line: " << line;
    if (!out.empty()) out.back().steps.push_back(s);
  }
  return out;
}

TEST(FsrsVectors, EveryAnswerMatchesTheReference) {
  const std::vector<Sequence> sequences = ReadVectors();
  size_t answers = 0;
  for (const Sequence& seq : sequences) answers += seq.steps.size();
  // The fixture holds what the script wrote: dozens of sequences.
  ASSERT_GE(sequences.size(), 50u);
  ASSERT_GE(answers, 1000u);

  const Fsrs fsrs;
  size_t bitExact = 0;
  for (const Sequence& seq : sequences) {
    CardState card;
    for (size_t i = 0; i < seq.steps.size(); ++i) {
      const Step& s = seq.steps[i];
      const FsrsAnswer a = fsrs.Answer(card, static_cast<Rating>(s.rating), s.day);
      SCOPED_TRACE(seq.name + " answer " + std::to_string(i + 1));
      ASSERT_NEAR(a.card.stability, s.stability, 1e-9);
      ASSERT_NEAR(a.card.difficulty, s.difficulty, 1e-9);
      ASSERT_EQ(a.scheduledDays, s.scheduled);
      ASSERT_EQ(a.card.scheduledDays, s.scheduled);
      ASSERT_EQ(a.elapsedDays, s.elapsed);
      ASSERT_EQ(a.card.due, s.due);
      ASSERT_EQ(a.card.lastReview, s.day);
      ASSERT_EQ(a.card.reps, s.reps);
      ASSERT_EQ(a.card.lapses, s.lapses);
      ASSERT_EQ(static_cast<int>(a.card.phase), s.state);
      if (a.card.stability == s.stability && a.card.difficulty == s.difficulty) ++bitExact;
      card = a.card;
    }
  }
  // Rounded to eight decimals as the reference rounds, the figures agree to
  // the last bit nearly always; a stray last bit from pow or exp is within
  // the tolerance above.
  RecordProperty("bit_exact_answers", std::to_string(bitExact) + "/" + std::to_string(answers));
  EXPECT_GE(bitExact * 100, answers * 99);
}

}  // namespace
}  // namespace velmarind
