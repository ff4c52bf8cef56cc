#include "about/qt/about_dialog.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

#include "platform/qt/dialog_units.h"

namespace velmarind {

namespace {
QString ToQString(TextView t) {
  return QString::fromUtf16(t.data(), static_cast<qsizetype>(t.size()));
}
}  // namespace

QtCreditSurface::QtCreditSurface(CreditSize size)
    : m_image(std::max(size.cx, 1), std::max(size.cy, 1) + kCreditLineHeight, QImage::Format_RGB32),
      m_size(size),
      m_font(DialogFont(10)) {
  m_image.fill(Qt::black);
}

void QtCreditSurface::Clear() {
  QPainter p(&m_image);
  p.fillRect(0, 0, m_size.cx, m_size.cy, Qt::black);
}

void QtCreditSurface::DrawLine(int x, int y, TextView text) {
  QPainter p(&m_image);
  // The line's own band is blacked first, so drawing the same line frame
  // after frame does not thicken its smoothed edges.
  p.fillRect(x, y, m_image.width() - x, kCreditLineHeight, Qt::black);
  p.setFont(m_font);
  p.setPen(QColor::fromRgb(CAboutDlg::kTextColour));
  p.drawText(QRect(x, y, m_image.width() - x, kCreditLineHeight), Qt::AlignLeft | Qt::AlignTop,
             ToQString(text));
}

void QtCreditSurface::PresentFrame(int y) {
  std::lock_guard lock(m_mxTarget);
  if (!m_target || m_inFlight->load() >= 3) return;
  ++*m_inFlight;
  QImage frame = m_image.copy(0, 0, m_size.cx, m_size.cy);
  CAboutDlg* target = m_target;
  std::shared_ptr<std::atomic<int>> inFlight = m_inFlight;
  // Queued: runs on the box's thread; dropped if the box is gone by then.
  QMetaObject::invokeMethod(
      target,
      [target, inFlight, frame = std::move(frame), y] {
        --*inFlight;
        target->ShowFrame(frame, y);
      },
      Qt::QueuedConnection);
}

void QtCreditSurface::SetTarget(CAboutDlg* target) {
  std::lock_guard lock(m_mxTarget);
  m_target = target;
  m_inFlight = std::make_shared<std::atomic<int>>(0);
}

void QtCreditSurface::Disconnect(CAboutDlg* box) {
  std::lock_guard lock(m_mxTarget);
  if (m_target == box) m_target = nullptr;
}

QtCreditSurface* QtCreditSurface::Current() {
  std::lock_guard lock(g_mxCredits);
  return dynamic_cast<QtCreditSurface*>(g_dcCredits.get());
}

QImage QtCreditSurface::Snapshot() const {
  std::lock_guard lock(g_mxCredits);
  return m_image.copy();
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("关于 Velmarind"));
  setModal(true);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  const QFont font = DialogFont(9);
  setFont(font);
  const DialogUnits du(font);
  setFixedSize(du.X(245), du.Y(273));
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::black);
  setPalette(pal);
  setAutoFillBackground(true);
}

CAboutDlg::~CAboutDlg() { OnDestroy(); }

void CAboutDlg::ShowFrame(const QImage& frame, int y) {
  if (m_bDestroyed) return;  // sent just before the close
  m_frame = frame;
  m_frameY = y;
  ++m_nFrames;
  update();
}

void CAboutDlg::showEvent(QShowEvent* event) {
  m_bDestroyed = false;  // shown again after a close: a new drawing thread
  QDialog::showEvent(event);
}

void CAboutDlg::paintEvent(QPaintEvent*) {
  {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (!m_frame.isNull()) p.drawImage(0, m_frameY, m_frame);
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
    if (QtCreditSurface* surface = QtCreditSurface::Current()) surface->SetTarget(this);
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
  // Frames stop coming to this box before its thread is asked to end, so a
  // thread that outlives the wait never reaches the box.
  if (QtCreditSurface* surface = QtCreditSurface::Current()) surface->Disconnect(this);
  m_bJoined = m_box.OnDestroy();
}

}  // namespace velmarind
