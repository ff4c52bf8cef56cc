// Recording speaker for tests: every Say with its language and every Stop,
// in order, and a service state that the test sets.
#pragma once

#include <vector>

#include "review/speech.h"

namespace velmarind {

class FakeSpeaker final : public ISpeaker {
 public:
  struct Call {
    bool stop = false;  // Stop; otherwise Say(text, language)
    Text text;
    LevelLanguage language = LevelLanguage::kJapanese;
    friend bool operator==(const Call&, const Call&) = default;
  };
  static Call Said(TextView text, LevelLanguage language) { return {false, Text(text), language}; }
  static Call Stopped() { return {true, {}, LevelLanguage::kJapanese}; }

  void Open() override { ++opens; }
  SpeechService Service() const override { return service; }
  bool HasVoice(LevelLanguage language) const override {
    return service == SpeechService::kReady && (voices & (1u << static_cast<unsigned>(language))) != 0;
  }
  void Say(TextView text, LevelLanguage language) override { calls.push_back(Said(text, language)); }
  void Stop() override { calls.push_back(Stopped()); }

  std::vector<Call> calls;
  int opens = 0;
  SpeechService service = SpeechService::kReady;
  unsigned voices = ~0u;  // bit n: a voice for LevelLanguage n
};

}  // namespace velmarind
