#include "tray/qt/tray_animation.h"

#include "platform/qt/window_visibility.h"

#include <QCoreApplication>
#include <QPointer>
#include <memory>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QVariantAnimation>
#include <QWidget>
#include <QWindow>

#include "tray/qt/tray_desktop.h"

namespace velmarind {

namespace {
constexpr int kLine = 2;  // width of the outline
}  // namespace

// A frameless, input-transparent window that shows only a rectangle outline.
// On X11 its shape is cut to the outline, so it needs no compositing
// manager; elsewhere its inside is left transparent.
//
// It is a utility window (Qt::Tool), not a tooltip: KWin's default effects
// take over tooltips and other override-redirect popups, morphing a tooltip
// from each place and size to the next with a cross-fade of its previous
// picture, and fading popups in and out. Under them the outline, which
// moves at every frame, was never drawn as it is (a box, or nothing, in its
// place); utility windows are left to show as they are.
class TrayOutline : public QWidget {
 public:
  TrayOutline()
      : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                             Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus |
                             Qt::X11BypassWindowManagerHint),
        m_shaped(QGuiApplication::platformName() == QLatin1String("xcb")) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (!m_shaped) setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
  }

  void Place(const QRect& r) {
    setGeometry(r);
    if (!m_shaped) return;
    const QRect inner = QRect(QPoint(0, 0), r.size()).adjusted(kLine, kLine, -kLine, -kLine);
    QRegion shape(QRect(QPoint(0, 0), r.size()));
    if (inner.isValid()) shape -= QRegion(inner);
    setMask(shape);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QColor c = palette().color(QPalette::Highlight);
    const QRect all = rect();
    p.fillRect(QRect(all.left(), all.top(), all.width(), kLine), c);
    p.fillRect(QRect(all.left(), all.bottom() - kLine + 1, all.width(), kLine), c);
    p.fillRect(QRect(all.left(), all.top(), kLine, all.height()), c);
    p.fillRect(QRect(all.right() - kLine + 1, all.top(), kLine, all.height()), c);
  }

 private:
  const bool m_shaped;
};

namespace {

QRect Usable(QRect r) {
  r = r.normalized();
  if (r.width() < 2 * kLine + 1) r.setWidth(2 * kLine + 1);
  if (r.height() < 2 * kLine + 1) r.setHeight(2 * kLine + 1);
  return r;
}

// Where a window was when it went into the tray (its frame's top left).
constexpr char kTrayPlace[] = "velmarindTrayPlace";

QRect ScreenQRect(const Rect& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }

}  // namespace

QRect NotifyAreaQRect(bool iconWithoutTrayWindow) { return ScreenQRect(NotifyAreaRectNow(iconWithoutTrayWindow)); }

TrayAnimator::TrayAnimator(std::function<Rect()> notifyArea) : m_notifyArea(std::move(notifyArea)) {
  if (!m_notifyArea) m_notifyArea = [] { return NotifyAreaRectNow(false); };
  m_anim.setDuration(kTrayAnimationMs);
  QObject::connect(&m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    if (m_outline) m_outline->Place(v.toRect());
  });
  QObject::connect(&m_anim, &QVariantAnimation::finished, this, [this] { Finish(); });
}

// An animator that outlives the application object leaves an outline still
// in flight alone: its window went with the application's windows, and
// deleting the widget afterwards would touch what is gone.
TrayAnimator::~TrayAnimator() {
  if (QCoreApplication::closingDown() || !QCoreApplication::instance()) (void)m_outline.release();
}

void TrayAnimator::Play(const QRect& from, const QRect& to, std::function<void()> done) {
  Finish();
  m_done = std::move(done);
  m_outline = std::make_unique<TrayOutline>();
  m_outline->Place(Usable(from));
  m_anim.setStartValue(Usable(from));
  m_anim.setEndValue(Usable(to));
  m_outline->show();
  m_running = true;
  m_anim.start();
}

// Ends the outline (if one plays) and runs its continuation once.
void TrayAnimator::Finish() {
  if (!m_running) return;
  m_running = false;
  m_anim.stop();
  m_outline.reset();
  std::function<void()> done = std::move(m_done);
  m_done = nullptr;
  if (done) done();
}

QRect TrayAnimator::NotifyArea() const { return ScreenQRect(m_notifyArea()); }

void AnimateToTray(TrayAnimator& animator, QWidget* window, std::function<void()> done) {
  if (!window) return;
  QPointer<QWidget> guard(window);
  // The continuation is the window's: it runs only while the window lives.
  animator.Play(window->frameGeometry(), animator.NotifyArea(), [guard, done = std::move(done)] {
    if (!guard) return;
    if (guard->isVisible()) guard->setProperty(kTrayPlace, guard->pos());
    HideKeepingModalRun(guard);
    if (done) done();
  });
}

void AnimateFromTray(TrayAnimator& animator, QWidget* window, std::function<void()> done) {
  if (!window) return;
  if (window->parentWidget() && !window->isWindow()) window->setParent(nullptr, window->windowFlags() | Qt::Window);
  const QVariant place = window->property(kTrayPlace);
  QRect to = window->frameGeometry();
  if (place.isValid()) to.moveTopLeft(place.toPoint());
  QPointer<QWidget> guard(window);
  animator.Play(animator.NotifyArea(), to, [guard, done = std::move(done)] {
    if (!guard) return;  // the continuation is the window's, as above
    QWidget* w = guard;
    // A window the window manager minimised comes back as a normal one.
    if (w->windowState() & Qt::WindowMinimized) w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    ShowAfterHide(w);
    const QVariant stored = w->property(kTrayPlace);
    if (stored.isValid() && w->pos() != stored.toPoint()) w->move(stored.toPoint());
    w->raise();
    w->activateWindow();
    w->repaint();
    if (done) done();
  });
}

}  // namespace velmarind
