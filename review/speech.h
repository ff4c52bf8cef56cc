// Speaking the words: which bubbles say their entry, what they say and in
// which language. Plain logic over a small speaker interface; the desktop's
// speech service sits behind it (review/qt/qt_speaker.h), the tests use a
// recording fake.
//
// How the main dialog drives it:
//   start-up:              speech.SetEnabled(Speak); each level's name with AddLevel
//   a bubble appears:      the bubble cycle calls OnBubble (BubbleCycle::SetSpeech)
//   an answer is judged:   the typing drill calls OnAnswerJudged (TypeDrill::SetSpeech)
//   boss key hides, the dialog comes back:  Silence()
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/text.h"
#include "words/levels.h"
#include "words/word_entry.h"

namespace velmarind {

struct PartBoxes;

// The speech service as the speaker finds it.
enum class SpeechService {
  kUnknown,  // not asked yet, or still starting
  kReady,    // there, with the voices it reported
  kMissing,  // not there (not installed, or it failed to start)
};

// Where the words are said.
class ISpeaker {
 public:
  virtual ~ISpeaker() = default;
  // Asks for the service when it was not asked yet; the answer comes later
  // (Service). Never waits for it.
  virtual void Open() = 0;
  virtual SpeechService Service() const = 0;
  // Whether the service has a voice for the language (false until it is
  // ready).
  virtual bool HasVoice(LevelLanguage language) const = 0;
  // Says text in the language, cutting short whatever was being said.
  // Returns at once; the saying goes on by itself.
  virtual void Say(TextView text, LevelLanguage language) = 0;
  // Stops what is being said.
  virtual void Stop() = 0;
};

// What speaks an entry: for a Japanese level its reading (the kana; the word
// when the entry has no reading), for every other level its word.
TextView SpokenText(const WordEntry& entry, LevelLanguage language);

// Whether a bubble composed from entry with these boxes (ComposeBubble)
// shows the entry's spoken text: a bubble says only what it shows.
bool BubbleShowsSpokenText(const WordEntry& entry, const PartBoxes& boxes, LevelLanguage language);

// One voice of the speech service: its name and its locale as the service
// gives it ("en-GB", "en_GB", "fr").
struct VoiceInfo {
  std::string name;
  std::string locale;
};

// The locale a level's voice should have: the one its readings are written
// for (the English lists give British phonetics).
const char* PreferredVoiceLocale(LevelLanguage language);  // "en-GB", "ja-JP", ...

// The voice that says a level's words: the first whose locale is the
// language's preferred one, else the first of the language in any region;
// none when the service has no voice of the language. Locales are compared
// without regard to case and to '-' or '_'.
std::optional<size_t> ChooseVoice(std::span<const VoiceInfo> voices, LevelLanguage language);

// The menu item of the option: greyed, saying what to install, when there is
// no service or no voice for the selected level's language.
struct SpeakMenuItem {
  bool enabled = true;
  Text text;
};
inline constexpr char16_t kSpeakItemText[] = u"朗读单词";
SpeakMenuItem SpeakMenuItemFor(SpeechService service, bool hasVoice, LevelLanguage language);

class WordSpeech {
 public:
  explicit WordSpeech(ISpeaker& speaker) : m_speaker(speaker) {}

  // The option "朗读单词"; turning it off stops what is being said.
  void SetEnabled(bool on);
  bool Enabled() const { return m_bEnabled; }

  // The next level of the list (level index = order of the calls), by its
  // display name.
  void AddLevel(TextView name);
  void ClearLevels() { m_languages.clear(); }
  // The language of level index level; Japanese for an index not listed,
  // as for a level whose name names no language.
  LevelLanguage LanguageOfLevel(int level) const;

  // A bubble composed from entry (drawn from level) with boxes has appeared:
  // it says the entry when it shows the spoken text. Each showing of an
  // entry says it once: a part 2 (partTwo) stays silent when its part 1
  // said the entry already; the next part 1 (a repeat too) is a new showing.
  void OnBubble(const WordEntry& entry, int level, const PartBoxes& boxes, bool partTwo);
  // The typing drill judged an answer to entry: it says the entry.
  void OnAnswerJudged(const WordEntry& entry, int level);
  // The program hides (boss key) or the dialog comes back: what is being
  // said stops.
  void Silence();

 private:
  void Say(const WordEntry& entry, LevelLanguage language);

  ISpeaker& m_speaker;
  bool m_bEnabled = false;
  bool m_bSaidThisShowing = false;  // the last part 1 said its entry
  std::vector<LevelLanguage> m_languages;
};

}  // namespace velmarind
