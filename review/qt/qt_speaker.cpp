#include "review/qt/qt_speaker.h"

#include <QLocale>
#include <QTextToSpeech>

#include "platform/qt/log.h"
#include "platform/qt/qt_text.h"

namespace velmarind {

namespace {

constexpr LevelLanguage kLanguages[] = {LevelLanguage::kJapanese, LevelLanguage::kEnglish, LevelLanguage::kFrench,
                                        LevelLanguage::kGerman, LevelLanguage::kKorean};

unsigned Bit(LevelLanguage language) { return 1u << static_cast<unsigned>(language); }

QLocale::Language QtLanguage(LevelLanguage language) {
  return QLocale(QString::fromLatin1(LanguageCode(language))).language();
}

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
      m_locales = m_tts->availableLocales();
      for (LevelLanguage language : kLanguages) {
        if (!LocaleFor(language).isEmpty()) voices |= Bit(language);
      }
      qCDebug(lcSpeech) << "speech service ready," << m_locales.size() << "locales";
    } else {
      qCWarning(lcSpeech).noquote() << "no speech service:" << m_tts->errorString();
    }
    m_ready = ready;
    emit Opened(ready, voices);
  }

  void Say(const QString& text, LevelLanguage language) {
    if (!m_ready) return;
    const QList<QLocale> locale = LocaleFor(language);
    if (locale.isEmpty()) return;
    if (!m_hasLanguage || language != m_language) {
      m_tts->setLocale(locale.front());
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
  // The service's locale for the language: the language's own (ja_JP,
  // en_US...) when the service has it, else its first of that language;
  // none when it has no voice for the language.
  QList<QLocale> LocaleFor(LevelLanguage language) const {
    const QLocale preferred(QString::fromLatin1(LanguageCode(language)));
    const QLocale::Language wanted = QtLanguage(language);
    QList<QLocale> found;
    for (const QLocale& l : m_locales) {
      if (l.language() != wanted) continue;
      if (l == preferred) return {l};
      if (found.isEmpty()) found.push_back(l);
    }
    return found;
  }

  QTextToSpeech* m_tts = nullptr;
  QList<QLocale> m_locales;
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
