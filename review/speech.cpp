/*
 * Decides what is spoken for an entry, in which voice, and whether a bubble or a judged answer
 * speaks at all. Text always comes from SpokenText, so the check of what a bubble shows and the
 * words handed to the speaker cannot differ. WordSpeech turns a level index into a language
 * through the list AddLevel fills, so levels must be added in index order. Between the two parts
 * of a showing it keeps one flag, which OnBubble alone changes.
 */
#include "review/speech.h"

#include <string_view>

#include "review/bubble_cycle.h"

namespace velmarind {

namespace {

// A locale's language and region, lower case ("en-GB" -> {"en", "gb"}).
struct LocaleParts {
  std::string language;
  std::string region;
};

// Without a separator the whole string is the language and the region stays empty, so "fr" gives
// {"fr", ""} and can match only by language.
LocaleParts SplitLocale(std::string_view locale) {
  LocaleParts parts;
  const size_t cut = locale.find_first_of("-_");
  std::string_view region = cut == std::string_view::npos ? std::string_view() : locale.substr(cut + 1);
  // "de_DE.UTF-8", "en-GB-x-rp": the region ends at the next separator.
  region = region.substr(0, region.find_first_of("-_.@"));
  auto lower = [](std::string_view t) {
    std::string out(t);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  };
  parts.language = lower(locale.substr(0, cut));
  parts.region = lower(region);
  return parts;
}

}  // namespace

const char* PreferredVoiceLocale(LevelLanguage language) {
  switch (language) {
    case LevelLanguage::kEnglish: return "en-GB";
    case LevelLanguage::kFrench: return "fr-FR";
    case LevelLanguage::kGerman: return "de-DE";
    case LevelLanguage::kKorean: return "ko-KR";
    case LevelLanguage::kJapanese: break;
  }
  return "ja-JP";
}

std::optional<size_t> ChooseVoice(std::span<const VoiceInfo> voices, LevelLanguage language) {
  const LocaleParts wanted = SplitLocale(PreferredVoiceLocale(language));
  // Kept as a fallback while the scan goes on: for English, "en-US" then "en_GB" notes index 0 but
  // returns 1.
  std::optional<size_t> sameLanguage;
  for (size_t i = 0; i < voices.size(); ++i) {
    const LocaleParts parts = SplitLocale(voices[i].locale);
    if (parts.language != wanted.language) continue;
    if (parts.region == wanted.region) return i;
    if (!sameLanguage) sameLanguage = i;
  }
  return sameLanguage;
}

TextView SpokenText(const WordEntry& entry, LevelLanguage language) {
  if (language == LevelLanguage::kJapanese && !entry.strReading.empty()) return entry.strReading;
  return entry.strWord;
}

// Compares texts, not boxes: a Japanese bubble with only the word box stays silent unless the word
// is identical to its reading.
bool BubbleShowsSpokenText(const WordEntry& entry, const PartBoxes& boxes, LevelLanguage language) {
  const TextView spoken = SpokenText(entry, language);
  if (spoken.empty()) return false;
  // ComposeBubble shows the word for its box and the reading for its box
  // (the reading even when it is the word's text and nothing came before).
  return (boxes.word && entry.strWord == spoken) || (boxes.reading && entry.strReading == spoken);
}

SpeakMenuItem SpeakMenuItemFor(SpeechService service, bool hasVoice, LevelLanguage language) {
  if (service == SpeechService::kMissing) {
    return {false, Text(kSpeakItemText) +
                       u"(没有语音服务:请安装 speech-dispatcher 和 speech-dispatcher-espeak-ng)"};
  }
  // While the service is still kUnknown the item stays enabled, since a missing voice means
  // nothing before kReady.
  if (service == SpeechService::kReady && !hasVoice) {
    const char16_t* name = u"日语";
    switch (language) {
      case LevelLanguage::kEnglish: name = u"英语"; break;
      case LevelLanguage::kFrench: name = u"法语"; break;
      case LevelLanguage::kGerman: name = u"德语"; break;
      case LevelLanguage::kKorean: name = u"韩语"; break;
      case LevelLanguage::kJapanese: break;
    }
    return {false, Text(kSpeakItemText) + u"(没有" + name + u"语音:请安装 speech-dispatcher-espeak-ng)"};
  }
  return {true, Text(kSpeakItemText)};
}

void WordSpeech::SetEnabled(bool on) {
  if (m_bEnabled && !on) m_speaker.Stop();
  m_bEnabled = on;
}

void WordSpeech::AddLevel(TextView name) { m_languages.push_back(LanguageForLevelName(name)); }

LevelLanguage WordSpeech::LanguageOfLevel(int level) const {
  if (level < 0 || static_cast<size_t>(level) >= m_languages.size()) return LevelLanguage::kJapanese;
  return m_languages[static_cast<size_t>(level)];
}

void WordSpeech::Say(const WordEntry& entry, LevelLanguage language) {
  const TextView spoken = SpokenText(entry, language);
  if (!spoken.empty()) m_speaker.Say(spoken, language);
}

void WordSpeech::OnBubble(const WordEntry& entry, int level, const PartBoxes& boxes, bool partTwo) {
  // Cleared before the enabled check, so a part 1 that appears while speech is off still starts a
  // new showing.
  if (!partTwo) m_bSaidThisShowing = false;
  if (!m_bEnabled || (partTwo && m_bSaidThisShowing)) return;
  const LevelLanguage language = LanguageOfLevel(level);
  if (!BubbleShowsSpokenText(entry, boxes, language)) return;
  Say(entry, language);
  // Set only once something was said; if part 1 hid the spoken text, part 2 can still say it.
  m_bSaidThisShowing = true;
}

// Ignores the boxes and leaves the showing's flag alone, so a judged answer never silences a later
// part 2.
void WordSpeech::OnAnswerJudged(const WordEntry& entry, int level) {
  if (!m_bEnabled) return;
  Say(entry, LanguageOfLevel(level));
}

void WordSpeech::Silence() {
  if (m_bEnabled) m_speaker.Stop();
}

}  // namespace velmarind
