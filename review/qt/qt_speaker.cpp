#include "review/qt/qt_speaker.h"

#include <QLocale>
#include <QTextToSpeech>
#include <QVoice>
#include <optional>
#include <vector>

#include "platform/qt/log.h"
#include "platform/qt/qt_text.h"

namespace velmarind {

namespace {

constexpr LevelLanguage kLanguages[] = {LevelLanguage::kJapanese, LevelLanguage::kEnglish, LevelLanguage::kFrench,
                                        LevelLanguage::kGerman, LevelLanguage::kKorean};

unsigned Bit(LevelLanguage language) { return 1u << static_cast<unsigned>(language); }

}  // namespace

// Lives on the speech thread: owns the engine.
class SpeechWorker : public QObject {
  Q_OBJECT

 public:
  // Makes the engine (this may take seconds) and reports what it found.
  void Open() {
    if (m_tts) return;
    m_tts = new QTextToSpeech(QStringLiteral("speechd"), this);
    // What the menu item shows as "no service" or "no voice": the log has the cause.
    connect(m_tts, &QTextToSpeech::errorOccurred, this, [](QTextToSpeech::ErrorReason, const QString& error) {
      qCWarning(lcSpeech).noquote() << "speech-dispatcher:" << error;
    });
    const bool ready = m_tts->state() != QTextToSpeech::Error;
    unsigned voices = 0;
    if (ready) {
      ListVoices();
      for (LevelLanguage language : kLanguages) {
        const std::optional<size_t> chosen = ChooseVoice(m_voiceInfo, language);
        if (!chosen) continue;
        voices |= Bit(language);
        qCDebug(lcSpeech).noquote() << LanguageCode(language) << "voice:" << m_voices[*chosen].name()
                                    << m_voices[*chosen].locale().name();
      }
      qCDebug(lcSpeech) << "speech service ready," << m_voices.size() << "voices";
    } else {
      qCWarning(lcSpeech).noquote() << "no speech service:" << m_tts->errorString();
    }
    m_ready = ready;
    emit Opened(ready, voices);
  }

  void Say(const QString& text, LevelLanguage language) {
    if (!m_ready) return;
    const std::optional<size_t> chosen = ChooseVoice(m_voiceInfo, language);
    if (!chosen) return;
    if (!m_hasLanguage || language != m_language) {
      // The locale first (it picks the engine's language), then the voice
      // itself: the locale alone would take its first voice.
      const QVoice& voice = m_voices[*chosen];
      m_tts->setLocale(voice.locale());
      m_tts->setVoice(voice);
      m_language = language;
      m_hasLanguage = true;
    }
    m_tts->say(text);  // cancels what is being said first
  }

  void Stop() {
    if (m_ready) m_tts->stop();
  }

 signals:
  void Opened(bool ready, unsigned voices);

 private:
  // Every voice of the service with its locale: the engine lists the voices
  // of one locale at a time.
  void ListVoices() {
    for (const QLocale& locale : m_tts->availableLocales()) {
      m_tts->setLocale(locale);
      for (const QVoice& voice : m_tts->availableVoices()) {
        m_voices.push_back(voice);
        // The voice's own locale where it has one, else the one it was listed under.
        const QLocale own = voice.locale() == QLocale::c() ? locale : voice.locale();
        m_voiceInfo.push_back({voice.name().toStdString(), own.bcp47Name().toStdString()});
      }
    }
  }

  QTextToSpeech* m_tts = nullptr;
  std::vector<QVoice> m_voices;
  std::vector<VoiceInfo> m_voiceInfo;  // the same voices, for the choice
  bool m_ready = false;
  bool m_hasLanguage = false;
  LevelLanguage m_language = LevelLanguage::kJapanese;
};

QtSpeaker::QtSpeaker(QObject* parent) : QObject(parent) {}

QtSpeaker::~QtSpeaker() {
  if (!m_thread) return;
  disconnect(m_worker, nullptr, this, nullptr);
  m_thread->quit();
  if (m_thread->wait(1000)) {
    delete m_thread;  // the worker went with the thread's end (deleteLater)
  } else {
    // Still making the engine: the service is slow to start. The thread is
    // left to the end of the process rather than hold the window's thread.
    m_thread->setParent(nullptr);
  }
}

void QtSpeaker::Open() {
  if (m_thread) return;
  m_thread = new QThread;
  m_thread->setObjectName(QStringLiteral("speech"));
  m_worker = new SpeechWorker;
  m_worker->moveToThread(m_thread);
  connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
  connect(m_worker, &SpeechWorker::Opened, this, &QtSpeaker::OnOpened, Qt::QueuedConnection);
  m_thread->start();
  QMetaObject::invokeMethod(m_worker, &SpeechWorker::Open, Qt::QueuedConnection);
}

void QtSpeaker::OnOpened(bool ready, unsigned voices) {
  m_service = ready ? SpeechService::kReady : SpeechService::kMissing;
  m_voices = voices;
  emit ServiceChanged();
}

bool QtSpeaker::HasVoice(LevelLanguage language) const {
  return m_service == SpeechService::kReady && (m_voices & Bit(language)) != 0;
}

void QtSpeaker::Say(TextView text, LevelLanguage language) {
  if (!m_worker) return;
  // Queued behind Open: a word said while the service starts is said once
  // it is there.
  QMetaObject::invokeMethod(m_worker, [worker = m_worker, text = ToQString(text), language] {
    worker->Say(text, language);
  }, Qt::QueuedConnection);
}

void QtSpeaker::Stop() {
  if (!m_worker) return;
  QMetaObject::invokeMethod(m_worker, &SpeechWorker::Stop, Qt::QueuedConnection);
}

}  // namespace velmarind

#include "qt_speaker.moc"
