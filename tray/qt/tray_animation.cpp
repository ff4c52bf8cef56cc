#include "tray/qt/tray_animation.h"

#include "platform/qt/window_visibility.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QVariantAnimation>
#include <QWidget>
#include <QWindow>

#include "tray/qt/tray_desktop_x11.h"

namespace velmarind {

namespace {

constexpr int kLine = 2;  // width of the outline

// A frameless, input-transparent window that shows only a rectangle outline.
// On X11 its shape is cut to the outline, so it needs no compositing
// manager; elsewhere its inside is left transparent.
class TrayOutline : public QWidget {
 public:
  TrayOutline()
      : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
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

QRect Usable(QRect r) {
  r = r.normalized();
  if (r.width() < 2 * kLine + 1) r.setWidth(2 * kLine + 1);
  if (r.height() < 2 * kLine + 1) r.setHeight(2 * kLine + 1);
  return r;
}

}  // namespace

QRect NotifyAreaQRect() {
  const Rect r = NotifyAreaRectNow();
  return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

void PlayTrayAnimation(const QRect& from, const QRect& to) {
  TrayOutline outline;
  outline.Place(Usable(from));

  QVariantAnimation anim;
  anim.setDuration(kTrayAnimationMs);
  anim.setStartValue(Usable(from));
  anim.setEndValue(Usable(to));
  QObject::connect(&anim, &QVariantAnimation::valueChanged, &outline,
                   [&outline](const QVariant& v) { outline.Place(v.toRect()); });

  QEventLoop loop;
  QObject::connect(&anim, &QVariantAnimation::finished, &loop, &QEventLoop::quit);
  outline.show();
  anim.start();
  // Timers and painting go on meanwhile; clicks and keys wait.
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  outline.hide();
}

void AnimateToTray(QWidget* window) {
  if (!window) return;
  PlayTrayAnimation(window->frameGeometry(), NotifyAreaQRect());
  HideKeepingModalRun(window);
}

void AnimateFromTray(QWidget* window) {
  if (!window) return;
  if (window->parentWidget() && !window->isWindow()) window->setParent(nullptr, window->windowFlags() | Qt::Window);
  PlayTrayAnimation(NotifyAreaQRect(), window->frameGeometry());
  ShowAfterHide(window);
  window->raise();
  window->activateWindow();
  window->repaint();
}

}  // namespace velmarind
