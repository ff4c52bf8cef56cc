#include "about/qt/about_dialog.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPalette>
#include <QRegion>
#include <QSocketNotifier>
#include <QTimer>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/qt/dialog_units.h"
#include "platform/qt/qt_text.h"

namespace velmarind {

namespace {

// The smallest rectangle holding every pixel of the image that is not black.
QRect NonBlackBounds(const QImage& image) {
  int left = image.width(), right = -1, top = image.height(), bottom = -1;
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if ((line[x] & 0xFFFFFF) == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace

QtCreditSurface::QtCreditSurface(CreditSize size)
    : m_image(std::max(size.cx, 1), std::max(size.cy, 1) + kCreditLineHeight, QImage::Format_RGB32),
      m_size(size),
      m_font(DialogFont(10)) {
  m_image.fill(Qt::black);
  const int w = std::max(size.cx, 1);
  const int h = std::max(size.cy, 1);
  m_buffers.Resize(w, h);
  for (int i = 0; i < 3; ++i) {
    // Read-only views over the buffers' pixels: nothing is copied.
    m_frontImages[static_cast<size_t>(i)] =
        QImage(reinterpret_cast<const uchar*>(m_buffers.Buffer(i)), w, h, w * 4, QImage::Format_RGB32);
  }
  m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

QtCreditSurface::~QtCreditSurface() {
  if (m_wakeFd >= 0) close(m_wakeFd);
}

void QtCreditSurface::Clear() {
  QPainter p(&m_image);
  p.fillRect(0, 0, m_size.cx, m_size.cy, Qt::black);
  m_drawn.clear();
  ++m_nVersion;
}

void QtCreditSurface::DrawLine(int x, int y, TextView text) {
  for (const DrawnLine& d : m_drawn) {
    if (d.y == y && d.x == x && d.text == text) return;  // already there
  }
  QPainter p(&m_image);
  // The line's own band is blacked first, so a line drawn over another
  // leaves nothing of it.
  p.fillRect(x, y, m_image.width() - x, kCreditLineHeight, Qt::black);
  p.setFont(m_font);
  p.setPen(QColor::fromRgb(CAboutDlg::kTextColour));
  p.drawText(QRect(x, y, m_image.width() - x, kCreditLineHeight), Qt::AlignLeft | Qt::AlignTop,
             ToQString(text));
  std::erase_if(m_drawn, [y](const DrawnLine& d) { return d.y == y; });
  m_drawn.push_back(DrawnLine{x, y, Text(text)});
  ++m_nVersion;
}

void QtCreditSurface::PresentFrame(int y) {
  m_y.store(y, std::memory_order_relaxed);
  if (m_nVersion != m_nPublished) {
    // The lines changed: the block goes into the back buffer, which is
    // then handed over. Otherwise the frame shown already holds them, and
    // only the row moves.
    uint32_t* back = m_buffers.Back();
    const int w = m_buffers.Width();
    for (int row = 0; row < m_buffers.Height(); ++row)
      std::memcpy(back + static_cast<size_t>(row) * static_cast<size_t>(w), m_image.constScanLine(row),
                  static_cast<size_t>(w) * 4);
    m_buffers.Publish();
    m_nPublished = m_nVersion;
    m_nCopies.fetch_add(1, std::memory_order_relaxed);
  }
  std::lock_guard lock(m_mxTarget);
  if (!m_target || m_wakeFd < 0) return;
  const uint64_t one = 1;
  // The counter adds up: several frames before the box wakes are one wake.
  [[maybe_unused]] const ssize_t written = write(m_wakeFd, &one, sizeof one);
}

bool QtCreditSurface::TakeFrame(int& y) {
  uint64_t count = 0;
  [[maybe_unused]] const ssize_t got = read(m_wakeFd, &count, sizeof count);
  const bool fresh = m_buffers.TakeNewest();
  if (fresh) m_frontBounds = NonBlackBounds(FrontImage());
  y = m_y.load(std::memory_order_relaxed);
  return fresh;
}

void QtCreditSurface::SetTarget(CAboutDlg* target) {
  std::lock_guard lock(m_mxTarget);
  m_target = target;
}

void QtCreditSurface::Disconnect(CAboutDlg* box) {
  std::lock_guard lock(m_mxTarget);
  if (m_target == box) m_target = nullptr;
}

QtCreditSurface* QtCreditSurface::Of(CreditsState& credits) {
  std::lock_guard lock(credits.g_mxCredits);
  return dynamic_cast<QtCreditSurface*>(credits.g_dcCredits.get());
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("关于 Velmarind"));
  setModal(true);
  // Caption, system menu and close box only: a minimised modal box would
  // hide its owner with it, and nothing could bring them back. Some window
  // managers offer minimise whatever the hints say; a box minimised anyway
  // comes back at once (changeEvent).
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  const QFont font = DialogFont(9);
  setFont(font);
  const DialogUnits du(font);
  setFixedSize(du.X(245), du.Y(273));
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::black);
  setPalette(pal);
  // The paint covers every pixel itself: no background fill before it.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

CAboutDlg::~CAboutDlg() { OnDestroy(); }

void CAboutDlg::OnFrameReady() {
  if (m_bDestroyed || !m_surface) return;  // woken just before the close
  const int oldY = m_frameY;
  const bool fresh = m_surface->TakeFrame(m_frameY);
  if (fresh || m_nFrames == 0) {
    update();
  } else {
    // The same lines at another row: the pixels already on the window are
    // moved where their text was and is now, and only the row or two that
    // come into view are painted; a jump (the wrap to the bottom) paints
    // both places.
    const QRect text = m_surface->FrontBounds();
    const int dy = m_frameY - oldY;
    const QRect area = text.translated(0, oldY).united(text.translated(0, m_frameY)) & rect();
    if (text.isNull() || area.isEmpty()) {
      // nothing of the text on the window
    } else if (dy != 0 && std::abs(dy) < area.height()) {
      scroll(0, dy, area);
    } else {
      update(area);
    }
  }
  ++m_nFrames;
}

const QImage& CAboutDlg::LastFrame() const {
  return m_surface && m_nFrames > 0 ? m_surface->FrontImage() : m_noFrame;
}

void CAboutDlg::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && windowState().testFlag(Qt::WindowMinimized)) {
    QTimer::singleShot(0, this, [this] {
      if (!isVisible() || m_bDestroyed) return;
      setWindowState(windowState() & ~Qt::WindowMinimized);
      show();
      raise();
      activateWindow();
    });
  }
}

void CAboutDlg::showEvent(QShowEvent* event) {
  m_bDestroyed = false;  // shown again after a close: a new drawing thread
  QDialog::showEvent(event);
}

void CAboutDlg::paintEvent(QPaintEvent* event) {
  {
    QPainter p(this);
    // Black wherever the frame does not reach, the frame over the rest:
    // each pixel of the area to paint is written once.
    const QImage& frame = LastFrame();
    QRegion black = event->region();
    if (!frame.isNull()) {
      const QRect at(QPoint(0, m_frameY), frame.size());
      p.drawImage(at.topLeft(), frame);
      black -= QRegion(at);
    }
    for (const QRect& r : black) p.fillRect(r, Qt::black);
  }
  OnPaint();
}

void CAboutDlg::OnPaint() {
  if (m_bDestroyed) return;
  const QSize outer = frameGeometry().size();
  auto factory = [](CreditSize size) -> std::unique_ptr<ICreditSurface> {
    return std::make_unique<QtCreditSurface>(size);
  };
  // The thread's first frame comes one wait after its start, by which time
  // the surface sends frames to this box.
  if (m_box.OnPaint({outer.width(), outer.height()}, height(), factory)) {
    if (QtCreditSurface* surface = QtCreditSurface::Of(m_credits)) {
      m_surface = surface;
      m_wake = std::make_unique<QSocketNotifier>(surface->WakeDescriptor(), QSocketNotifier::Read);
      connect(m_wake.get(), &QSocketNotifier::activated, this, [this] { OnFrameReady(); });
      surface->SetTarget(this);
    }
  }
}

void CAboutDlg::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) m_box.OnLButtonDown();
  if (event->button() == Qt::RightButton) m_box.OnRButtonDown();
  QDialog::mousePressEvent(event);
}

void CAboutDlg::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press of a double click arrives here instead of as a press:
  // a left double click toggles the pause once, as its first press did.
  if (event->button() == Qt::RightButton) m_box.OnRButtonDblClk();
  event->accept();
}

void CAboutDlg::keyPressEvent(QKeyEvent* event) {
  if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      accept();
      return;
    }
  }
  QDialog::keyPressEvent(event);
}

void CAboutDlg::done(int result) {
  OnDestroy();
  QDialog::done(result);
}

void CAboutDlg::OnDestroy() {
  if (m_bDestroyed) return;
  m_bDestroyed = true;
  // Frames stop coming to this box before its thread is asked to end. The
  // join that follows cannot hang on this thread: the drawing thread only
  // ever waits for this box's g_mxCredits and the surface's own short locks,
  // none of which is held here, and it wakes the box through a counter it
  // never waits on.
  if (QtCreditSurface* surface = QtCreditSurface::Of(m_credits)) surface->Disconnect(this);
  m_wake.reset();
  m_box.OnDestroy();  // joins the thread and releases the surface
  m_surface = nullptr;
}

}  // namespace velmarind
