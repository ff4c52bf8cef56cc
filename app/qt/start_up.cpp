/*
 * Starts the dialog in two stages, the second held back by a one-shot event filter on its native
 * window.
 */
#include "app/qt/start_up.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <utility>

#include "app/qt/velmarind_dlg.h"

namespace velmarind {

namespace {

class FirstExpose : public QObject {
 public:
  FirstExpose(QObject* parent, std::function<void()> f) : QObject(parent), m_then(std::move(f)) {
    QTimer::singleShot(kFirstExposeWaitMs, this, [this] { Run(); });
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The zero timer lets the window handle this expose, and so paint, before the callback runs.
    if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed())
      QTimer::singleShot(0, this, [this] { Run(); });
    return false;
  }

 private:
  void Run() {
    // The timeout and repeated exposes can each queue a call; m_then, emptied before it is
    // invoked, turns later ones away, even from a nested event loop.
    if (!m_then) return;
    parent()->removeEventFilter(this);
    std::exchange(m_then, nullptr)();
    deleteLater();
  }
  std::function<void()> m_then;
};

}  // namespace

void AfterFirstExpose(QWidget& widget, std::function<void()> then) {
  QWindow* window = widget.windowHandle();
  if (window == nullptr || window->isExposed()) {
    QTimer::singleShot(0, &widget, std::move(then));
    return;
  }
  // The window owns the filter, so destroying the window first drops the callback.
  window->installEventFilter(new FirstExpose(window, std::move(then)));
}

void StartUp(CVelmarindDlg& dlg) {
  dlg.PrepareFirstShow();
  dlg.ShowCentred();
  AfterFirstExpose(dlg, [&dlg] { dlg.CompleteStartUp(); });
}

}  // namespace velmarind
