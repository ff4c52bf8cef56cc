// What is spoken, when and in which language: the bubbles of every level
// kind, the repeat, the option, silencing and the menu item.
#include "review/speech.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

#include "core/codec.h"
#include "review/batch.h"
#include "review/bubble_cycle.h"
#include "support/fake_speaker.h"
#include "support/test_support.h"
#include "words/levels.h"
#include "words/progress.h"
#include "words/word_data.h"
#include "words/word_list.h"

namespace velmarind {

// Checks what gets spoken by letting a FakeSpeaker record calls that the tests compare as whole
// lists, so an extra call, a missing one or a wrong language fails. The first tests call
// WordSpeech directly with an entry, a level index and the boxes shown; two more check the menu
// text and the choice of a voice as plain functions. The fixture tests go a step further out: they
// tick a BubbleCycle whose host is the fixture itself, and the cycle passes its bubbles to the
// speech. Level indexes tie it together, since a language is looked up by the order in which
// levels were added. The printer here lets a failed comparison show calls as readable text.
void PrintTo(const FakeSpeaker::Call& c, std::ostream* os) {
  if (c.stop) *os << "Stop";
  else *os << "Say(" << ToUtf8(c.text) << ", " << LanguageCode(c.language) << ")";
}

namespace {

using Call = FakeSpeaker::Call;
constexpr auto kJa = LevelLanguage::kJapanese;
constexpr auto kEn = LevelLanguage::kEnglish;
constexpr auto kFr = LevelLanguage::kFrench;
constexpr auto kDe = LevelLanguage::kGerman;
constexpr auto kKo = LevelLanguage::kKorean;

WordEntry Entry(int32_t n, const char16_t* word, const char16_t* reading, const char16_t* note) {
  WordEntry e;
  e.nNumber = n;
  e.strWord = word;
  e.strReading = reading;
  e.strNote = note;
  return e;
}

// The flags are positional: word, reading, note, part of speech. Reordering the fields of
// PartBoxes would change what these tests show without a compile error.
constexpr PartBoxes kWord{true, false, false, false};
constexpr PartBoxes kReading{false, true, false, false};
constexpr PartBoxes kWordAndReading{true, true, false, false};
constexpr PartBoxes kNoteAndPos{false, false, true, true};

// Japanese is spoken from its reading, and only if the bubble reveals it: 猫 alone stays silent,
// while これ is said from the word box because word and reading are equal, and テレビ because it has no
// reading. The other languages say the word when its box is set; their phonetics or romanization
// are not spoken.
TEST(WordSpeech, ABubbleSaysWhatItShowsInItsLevelsLanguage) {
  struct Case {
    const char* name;
    const char16_t* level;
    WordEntry entry;
    PartBoxes boxes;
    const char16_t* said;  // nullptr: nothing
    LevelLanguage language;
  } cases[] = {
      {"japanese reading", u"日语初级(JLPT N5)", Entry(1, u"猫", u"ねこ", u"猫"), kReading, u"ねこ", kJa},
      {"japanese word and reading", u"日语初级(JLPT N5)", Entry(1, u"猫", u"ねこ", u"猫"), kWordAndReading, u"ねこ",
       kJa},
      {"japanese kanji alone keeps the reading to itself", u"日语初级(JLPT N5)", Entry(1, u"猫", u"ねこ", u"猫"),
       kWord, nullptr, kJa},
      {"japanese kana word shown as the word", u"日语(JLPT N4)", Entry(2, u"これ", u"これ", u"这"), kWord, u"これ",
       kJa},
      {"japanese word without a reading", u"日语", Entry(3, u"テレビ", u"", u"电视"), kWord, u"テレビ", kJa},
      {"japanese meaning only", u"日语", Entry(1, u"猫", u"ねこ", u"猫"), kNoteAndPos, nullptr, kJa},
      {"english word", u"英语四级(CET-4)", Entry(4, u"cat", u"kæt", u"猫"), kWord, u"cat", kEn},
      {"english phonetics only", u"英语四级(CET-4)", Entry(4, u"cat", u"kæt", u"猫"), kReading, nullptr, kEn},
      {"english word and phonetics say the word", u"英语六级(CET-6)", Entry(4, u"cat", u"kæt", u"猫"),
       kWordAndReading, u"cat", kEn},
      {"french word", u"法语入门", Entry(5, u"chat", u"ʃa", u"猫"), kWord, u"chat", kFr},
      {"german word", u"德语入门", Entry(6, u"Katze", u"ˈkat͡sə", u"猫"), kWordAndReading, u"Katze", kDe},
      {"korean word", u"韩语入门", Entry(7, u"고양이", u"goyang-i", u"猫"), kWord, u"고양이", kKo},
      {"korean romanization only", u"韩语入门", Entry(7, u"고양이", u"goyang-i", u"猫"), kReading, nullptr, kKo},
      {"english meaning only", u"英语四级(CET-4)", Entry(4, u"cat", u"kæt", u"猫"), kNoteAndPos, nullptr, kEn},
      {"an entry without word or reading", u"英语", Entry(8, u"", u"", u"猫"), kWordAndReading, nullptr, kEn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSpeaker speaker;
    WordSpeech speech(speaker);
    speech.SetEnabled(true);
    // A Japanese level takes index 0, so the case's own level gets index 1, the one passed to
    // OnBubble. A lookup stuck on the first level would fail the English, French, German and
    // Korean rows.
    speech.AddLevel(u"日语初级(JLPT N5)");
    speech.AddLevel(c.level);
    speech.OnBubble(c.entry, 1, c.boxes, false);
    if (c.said) {
      EXPECT_EQ(speaker.calls, std::vector<Call>{FakeSpeaker::Said(c.said, c.language)});
    } else {
      EXPECT_TRUE(speaker.calls.empty());
    }
  }
}

// The speaker is shared by both halves. The empty list in the first half shows that even Silence
// sends no stop while speech is off, and it means the second list starts with the first call after
// switching on.
TEST(WordSpeech, OffSaysNothingAndTurningItOffStopsTheSaying) {
  FakeSpeaker speaker;
  WordSpeech speech(speaker);
  speech.AddLevel(u"英语四级");
  const WordEntry cat = Entry(1, u"cat", u"kæt", u"猫");
  speech.OnBubble(cat, 0, kWord, false);  // off by default
  speech.OnAnswerJudged(cat, 0);
  speech.Silence();
  EXPECT_TRUE(speaker.calls.empty());

  speech.SetEnabled(true);
  speech.OnBubble(cat, 0, kWord, false);
  // Switching off sends the stop itself, so the bubble that follows adds nothing after it.
  speech.SetEnabled(false);
  speech.OnBubble(cat, 0, kWord, false);
  EXPECT_EQ(speaker.calls, (std::vector<Call>{FakeSpeaker::Said(u"cat", kEn), FakeSpeaker::Stopped()}));
}

// Levels are numbered from 0 in the order added. An index outside the list, here -1 and 5 with
// five levels, falls back to Japanese.
TEST(WordSpeech, TheLanguageIsTheEntrysLevels) {
  FakeSpeaker speaker;
  WordSpeech speech(speaker);
  speech.SetEnabled(true);
  for (const char16_t* name : {u"日语初级(JLPT N5)", u"英语四级(CET-4)", u"法语入门", u"德语入门", u"韩语入门"})
    speech.AddLevel(name);
  // The empty reading makes Japanese say the word as well, so all seven calls carry the same text
  // and differ in language alone.
  const WordEntry e = Entry(1, u"word", u"", u"");
  for (int level = 0; level < 5; ++level) speech.OnAnswerJudged(e, level);
  speech.OnAnswerJudged(e, -1);  // no level: the rule's fallback
  speech.OnAnswerJudged(e, 5);
  EXPECT_EQ(speaker.calls, (std::vector<Call>{FakeSpeaker::Said(u"word", kJa), FakeSpeaker::Said(u"word", kEn),
                                              FakeSpeaker::Said(u"word", kFr), FakeSpeaker::Said(u"word", kDe),
                                              FakeSpeaker::Said(u"word", kKo), FakeSpeaker::Said(u"word", kJa),
                                              FakeSpeaker::Said(u"word", kJa)}));
  // A new level list replaces the old one.
  speech.ClearLevels();
  // Numbering restarts at 0 after the clear. Index 1 was English before; getting the Japanese
  // fallback for it shows that the old list is gone.
  speech.AddLevel(u"韩语入门");
  EXPECT_EQ(speech.LanguageOfLevel(0), kKo);
  EXPECT_EQ(speech.LanguageOfLevel(1), kJa);
}

// The stop is sent even though nothing was said before it: being switched on is enough.
TEST(WordSpeech, SilenceStopsWhileOn) {
  FakeSpeaker speaker;
  WordSpeech speech(speaker);
  speech.SetEnabled(true);
  speech.Silence();
  EXPECT_EQ(speaker.calls, std::vector<Call>{FakeSpeaker::Stopped()});
}

// The item is greyed when the service is missing, or when it is ready but has no voice for the
// language. An unknown service leaves it enabled although hasVoice is false. A missing service
// names two packages to install, a missing voice names the language and one package.
TEST(SpeakMenuItem, GreyedWithWhatToInstall) {
  struct Case {
    SpeechService service;
    bool hasVoice;
    LevelLanguage language;
    bool enabled;
    const char16_t* text;
  } cases[] = {
      {SpeechService::kReady, true, kJa, true, u"朗读单词"},
      {SpeechService::kUnknown, false, kEn, true, u"朗读单词"},  // still starting: not known to be missing
      {SpeechService::kMissing, false, kEn, false,
       u"朗读单词(没有语音服务:请安装 speech-dispatcher 和 speech-dispatcher-espeak-ng)"},
      {SpeechService::kReady, false, kJa, false, u"朗读单词(没有日语语音:请安装 speech-dispatcher-espeak-ng)"},
      {SpeechService::kReady, false, kKo, false, u"朗读单词(没有韩语语音:请安装 speech-dispatcher-espeak-ng)"},
      {SpeechService::kReady, false, kFr, false, u"朗读单词(没有法语语音:请安装 speech-dispatcher-espeak-ng)"},
  };
  for (const Case& c : cases) {
    const SpeakMenuItem item = SpeakMenuItemFor(c.service, c.hasVoice, c.language);
    EXPECT_EQ(item.enabled, c.enabled) << ToUtf8(c.text);
    EXPECT_EQ(item.text, Text(c.text));
  }
}

TEST(ChooseVoice, TheLevelsLocaleFirstThenAnyVoiceOfItsLanguage) {
  // Voices as speech-dispatcher's espeak-ng module lists them, in its order.
  const std::vector<VoiceInfo> espeak = {
      {"English (Caribbean)", "en-029"}, {"English (America)", "en-US"}, {"English (Great Britain)", "en-GB"},
      {"French (Belgium)", "fr-BE"},     {"French (France)", "fr-FR"},  {"German", "de"},
      {"Japanese", "ja"},                {"Korean", "ko"},              {"Irish (Gaelic)", "ga-GB"},
  };
  // Matching ignores case and treats an underscore like a hyphen, so "EN_gb" counts as en-GB and
  // wins over the en_US voice listed before it. French finds no fr_FR here and settles for fr_CA.
  const std::vector<VoiceInfo> qtNames = {{"en_US voice", "en_US"}, {"en_GB voice", "EN_gb"}, {"fr_CA voice", "fr_CA"}};
  // The language part must match as a whole: "enx-CH" starts with "en" but is another language,
  // and "ga-GB" shares just the region with British English.
  const std::vector<VoiceInfo> noEnglish = {{"Esperanto", "eo"}, {"Engadin", "enx-CH"}, {"Irish", "ga-GB"}};
  struct Case {
    const char* name;
    const std::vector<VoiceInfo>* voices;
    LevelLanguage language;
    // A position in the voice list, not an identifier; no value means no usable voice.
    std::optional<size_t> chosen;
  } cases[] = {
      {"english: British, not the first English voice", &espeak, kEn, 2},
      {"french: France before Belgium", &espeak, kFr, 4},
      {"german: the language's voice without a region", &espeak, kDe, 5},
      {"japanese", &espeak, kJa, 6},
      {"korean", &espeak, kKo, 7},
      {"underscores and case", &qtNames, kEn, 1},
      {"another region of the language", &qtNames, kFr, 2},
      {"no voice of the language", &qtNames, kDe, std::nullopt},
      {"a language code that only begins like it, a region alone", &noEnglish, kEn, std::nullopt},
      {"no voices at all", nullptr, kJa, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The null list of the last case becomes an empty span, so the pointer is not dereferenced
    // there.
    const std::span<const VoiceInfo> voices = c.voices ? std::span<const VoiceInfo>(*c.voices) : std::span<const VoiceInfo>();
    EXPECT_EQ(ChooseVoice(voices, c.language), c.chosen);
  }
}

// The bubble cycle drives the speech: a one-level list of three entries.
class SpeakingCycleTest : public ::testing::Test, public IBubbleHost {
 protected:
  void SetUp() override {
    m_words.g_nLevelCount = 2;
    m_words.g_nCurLevel = 0;
    m_speech.SetEnabled(true);
    m_cycle.SetSpeech(&m_speech);
  }
  // The level is appended to the speech's list, so the index passed in must equal the number of
  // levels added before it; otherwise words and language come from different levels. The batch is
  // built last because it depends on the word list and the current level. A test that replaces the
  // words afterwards has to rebuild it again.
  void LoadLevel(int level, const char16_t* name) {
    m_words.g_nCurLevel = level;
    m_speech.AddLevel(name);
    m_words.g_listWords = {Entry(1, u"猫", u"ねこ", u"猫"), Entry(2, u"犬", u"いぬ", u"狗"), Entry(3, u"鳥", u"とり", u"鸟")};
    RebuildBatch(m_words, m_batch, 30);
  }

  // The boxes are read from plain members, so a test can change what a part shows between two
  // ticks.
  bool TwoParts() const override { return twoParts; }
  PartBoxes Part1() const override { return part1; }
  PartBoxes Part2() const override { return part2; }
  // Timers do nothing here; the cycle moves on when a test calls Tick.
  void ArmTimer1(uint32_t) override {}
  void StopTimer1() override {}
  // Counting balloons tells a bubble that was shown silently from one that was not shown at all.
  void ShowBalloonTip(TextView text, uint32_t) override { balloons.push_back(Text(text)); }
  void SetTooltip(TextView) override {}
  void ShowMasteredStatus(int) override {}

  // One tick; what it said (empty: nothing).
  std::vector<Call> Tick(BubbleCycle& cycle) {
    // Clearing first limits the result to this tick. It also drops calls made between ticks, such
    // as the stop sent when a test switches speech off.
    m_speaker.calls.clear();
    cycle.OnTimer(5, 5, 30);
    return m_speaker.calls;
  }
  std::vector<Call> Tick() { return Tick(m_cycle); }
  std::vector<Call> Says(TextView text, LevelLanguage language) { return {FakeSpeaker::Said(text, language)}; }

  testing::TempDir m_dir;
  bool twoParts = true;
  PartBoxes part1 = kWord;
  PartBoxes part2{false, true, true, false};  // reading and note
  std::vector<Text> balloons;
  // Declaration order matters from here on: the speech is built on the speaker, and the cycle on
  // the words and the batch, so those have to be constructed first and destroyed last.
  FakeSpeaker m_speaker;
  WordSpeech m_speech{m_speaker};
  WordData m_words;
  Batch m_batch;
  BubbleCycle m_cycle{*this, m_words, m_batch, m_dir.path()};
};

TEST_F(SpeakingCycleTest, JapaneseSpeaksThePartThatShowsTheReadingEnglishThePartThatShowsTheWord) {
  LoadLevel(0, u"日语初级(JLPT N5)");
  m_cycle.Start(5);
  EXPECT_TRUE(m_speaker.calls.empty());  // the hint says nothing
  EXPECT_TRUE(Tick().empty());           // part 1: the kanji alone
  {  // part 2: the reading (ticked before g_curEntry is read)
    // The arguments of one comparison are evaluated in no fixed order, and a tick may change the
    // current entry. Storing the result first makes sure the expected text is read after the tick.
    const std::vector<Call> said = Tick();
    EXPECT_EQ(said, Says(m_words.g_curEntry.strReading, kJa));
  }
  // The hint from Start, then parts 1 and 2.
  EXPECT_EQ(balloons.size(), 3u);

  // A cycle of its own over the same words: its first tick shows part 1.
  BubbleCycle fresh{*this, m_words, m_batch, m_dir.path()};
  fresh.SetSpeech(&m_speech);
  m_speech.AddLevel(u"英语四级(CET-4)");
  // Index 1 is the English level just added. The words are still the Japanese ones, so 猫 is
  // expected as English speech: the level decides the language, not the script.
  m_words.g_nCurLevel = 1;
  RebuildBatch(m_words, m_batch, 30);
  {  // part 1: the word (ticked before g_curEntry is read)
    const std::vector<Call> said = Tick(fresh);
    EXPECT_EQ(said, Says(m_words.g_curEntry.strWord, kEn));
  }
  EXPECT_TRUE(Tick(fresh).empty());  // part 2: reading and note
}

TEST_F(SpeakingCycleTest, OnePartModeSaysEveryBubbleOnceAndTheRepeatAgain) {
  LoadLevel(0, u"日语初级(JLPT N5)");
  twoParts = false;
  part1 = kWordAndReading;
  const std::vector<Call> first = Tick();
  ASSERT_EQ(first, Says(m_words.g_curEntry.strReading, kJa));
  // Copied because later ticks overwrite the current entry, and the last check needs the old
  // reading to show that the cycle moved on.
  const Text firstReading = m_words.g_curEntry.strReading;
  // A right click: the next bubble shows the same entry, and says it again.
  m_cycle.OnRepeatEntry();
  EXPECT_EQ(Tick(), Says(firstReading, kJa));
  const std::vector<Call> next = Tick();
  EXPECT_EQ(next, Says(m_words.g_curEntry.strReading, kJa));
  EXPECT_NE(m_words.g_curEntry.strReading, firstReading);
}

TEST_F(SpeakingCycleTest, AnEntryBothPartsShowIsSaidOnceAndTheRepeatSaysItOnceMore) {
  LoadLevel(0, u"日语初级(JLPT N5)");
  part1 = kReading;
  part2 = kWordAndReading;
  {  // ticked before g_curEntry is read
    const std::vector<Call> said = Tick();
    EXPECT_EQ(said, Says(m_words.g_curEntry.strReading, kJa));
  }
  const Text reading = m_words.g_curEntry.strReading;
  EXPECT_TRUE(Tick().empty());  // its part 2 shows the reading too: not said again
  // A right click: a part 2 comes first (the showing it ends said the
  // entry already), then the entry's part 1 again, said once more.
  m_cycle.OnRepeatEntry();
  EXPECT_TRUE(Tick().empty());
  EXPECT_EQ(Tick(), Says(reading, kJa));
  EXPECT_TRUE(Tick().empty());  // and its part 2
  {  // the next entry is said at its part 1
    const std::vector<Call> said = Tick();
    EXPECT_NE(m_words.g_curEntry.strReading, reading);
    EXPECT_EQ(said, Says(m_words.g_curEntry.strReading, kJa));
  }
  // Six ticks gave six balloons, three of them silent. Start was not called, so no hint is
  // counted.
  EXPECT_EQ(balloons.size(), 6u);
}

TEST_F(SpeakingCycleTest, PartTwoSaysWhatPartOneDidNotShowOrSaid) {
  LoadLevel(0, u"英语四级(CET-4)");
  // With a single entry the cycle comes back to it, so the second pair of ticks below shows "cat"
  // again.
  m_words.g_listWords = {Entry(1, u"cat", u"kæt", u"猫")};
  RebuildBatch(m_words, m_batch, 30);
  part1 = kNoteAndPos;  // the meaning first, the word in part 2
  part2 = kWord;
  EXPECT_TRUE(Tick().empty());
  EXPECT_EQ(Tick(), Says(u"cat", kEn));
  // Speaking turned on between the parts: part 1 said nothing, part 2 does.
  part1 = kWord;
  // Part 1 now shows the word while speech is off. What counts is whether the entry was said, not
  // whether its word was shown, so part 2 still speaks it.
  m_speech.SetEnabled(false);
  EXPECT_TRUE(Tick().empty());
  m_speech.SetEnabled(true);
  EXPECT_EQ(Tick(), Says(u"cat", kEn));
}

TEST_F(SpeakingCycleTest, AMasteredEntrysSkippedPartTwoAndTheEndOfTheBatchSayNothing) {
  std::filesystem::create_directories(m_dir.path() / "dat");
  m_speech.AddLevel(u"英语四级");
  m_words.g_nCurLevel = 0;
  m_words.g_listWords = {Entry(1, u"cat", u"kæt", u"猫")};
  m_words.g_pFlags[0].emplace(2, 0);
  m_words.g_nFlagCount[0] = 1;
  RebuildBatch(m_words, m_batch, 30);
  part2 = kWord;
  EXPECT_EQ(Tick(), Says(u"cat", kEn));
  m_cycle.OnMarkMastered();  // a click on the bubble
  EXPECT_TRUE(Tick().empty());  // its part 2 is skipped
  EXPECT_TRUE(Tick().empty());  // every entry mastered: the batch ends
  // This count proves the skip. Part 2 shows the same word as part 1, so silence alone could also
  // mean that the entry had been said already.
  EXPECT_EQ(balloons.size(), 1u);
}

TEST_F(SpeakingCycleTest, APartTwoAfterALevelSwitchSpeaksTheLanguageOfItsEntrysLevel) {
  LoadLevel(0, u"英语四级(CET-4)");
  part2 = kWord;
  m_words.g_listWords = {Entry(1, u"cat", u"kæt", u"猫")};
  RebuildBatch(m_words, m_batch, 30);
  part1 = kNoteAndPos;
  EXPECT_TRUE(Tick().empty());
  // The user switches to a Japanese level before part 2 of the English entry.
  m_speech.AddLevel(u"日语初级(JLPT N5)");
  // Only the current level changes; the entry waiting for its part 2 was picked under level 0.
  // Judged as Japanese, "cat" shown without its differing reading would stay silent, so the
  // expected call depends on the entry's own level.
  m_words.g_nCurLevel = 1;
  EXPECT_EQ(Tick(), Says(u"cat", kEn));
}

}  // namespace
}  // namespace velmarind
