// The About box: a black dialog whose credits scroll upwards in green,
// drawn by a thread of its own (about/credits.h). The thread draws on the
// program's off-screen surface (QtCreditSurface) and hands each finished
// frame to the box through a queued call carrying a copy of the block and
// its row; the box paints the last frame it received.
//   CAboutDlg dlg(this);
//   dlg.exec();
#pragma once

#include <QDialog>
#include <QFont>
#include <QImage>
#include <atomic>
#include <memory>
#include <mutex>

#include "about/credits.h"

namespace velmarind {

class CAboutDlg;

// The credit surface as a QImage of width x (height + 30), black, text in
// RGB(0, 255, 125). Frames go to the box set with SetTarget; with none they
// are dropped.
class QtCreditSurface final : public ICreditSurface {
 public:
  explicit QtCreditSurface(CreditSize size);
  void Clear() override;
  void DrawLine(int x, int y, TextView text) override;
  void PresentFrame(int y) override;

  // Connects the box that receives frames.
  void SetTarget(CAboutDlg* target);
  // Disconnects box if it is the one connected. Once this returns, no new
  // frame is sent to it.
  void Disconnect(CAboutDlg* box);
  // The program's surface, when it is one of these.
  static QtCreditSurface* Current();
  // A copy of the surface (for checks).
  QImage Snapshot() const;

 private:
  QImage m_image;
  CreditSize m_size;
  QFont m_font;
  std::mutex m_mxTarget;
  CAboutDlg* m_target = nullptr;
  // Frames sent but not yet shown; more than a few means the window's thread
  // is busy, and a newer frame will follow.
  std::shared_ptr<std::atomic<int>> m_inFlight = std::make_shared<std::atomic<int>>(0);
};

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr QRgb kTextColour = 0xFF00FF7D;  // RGB(0, 255, 125)

  explicit CAboutDlg(QWidget* parent = nullptr);
  ~CAboutDlg() override;

  // Shows a frame handed over by the drawing thread (user-interface thread).
  void ShowFrame(const QImage& frame, int y);

  // For checks: the last frame, its row, and how many frames arrived.
  const QImage& LastFrame() const { return m_frame; }
  int LastFrameY() const { return m_frameY; }
  int FramesReceived() const { return m_nFrames; }
  bool ThreadRunning() const { return m_box.ThreadRunning(); }
  // Whether the drawing thread ended within the wait at the last close.
  bool ThreadJoined() const { return m_bJoined; }

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  // Enter closes the box like Esc (it has no button to press).
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void OnPaint();
  void OnDestroy();

  CreditsBox m_box;
  QImage m_frame;
  int m_frameY = 0;
  int m_nFrames = 0;
  bool m_bDestroyed = false;
  bool m_bJoined = true;
};

}  // namespace velmarind
