// QtSpeaker: the words said by the desktop's speech service through Qt's
// text-to-speech module (its speech-dispatcher engine). Making the engine
// connects to the service, which may first have to be started and list its
// voices: seconds, and many more when it waits for a sound server. So the
// engine lives on a thread of its own ("speech"), made by the first Open,
// and every call reaches it as a queued call: nothing here waits for the
// service. Say and Stop before Open do nothing; between Open and the
// service's answer they wait in the thread's queue.
#pragma once

#include <QObject>
#include <QThread>
#include <array>
#include <atomic>

#include "review/speech.h"

namespace velmarind {

class SpeechWorker;

class QtSpeaker : public QObject, public ISpeaker {
  Q_OBJECT

 public:
  explicit QtSpeaker(QObject* parent = nullptr);
  // Stops the speech thread; waits for it at most a second (a service still
  // starting is left to the end of the process).
  ~QtSpeaker() override;

  void Open() override;
  SpeechService Service() const override { return m_service; }
  bool HasVoice(LevelLanguage language) const override;
  void Say(TextView text, LevelLanguage language) override;
  void Stop() override;

 signals:
  // The service answered Open: Service and HasVoice have changed.
  void ServiceChanged();

 private:
  void OnOpened(bool ready, unsigned voices);

  QThread* m_thread = nullptr;
  SpeechWorker* m_worker = nullptr;
  SpeechService m_service = SpeechService::kUnknown;
  unsigned m_voices = 0;  // bit n: a voice for LevelLanguage n
};

}  // namespace velmarind
