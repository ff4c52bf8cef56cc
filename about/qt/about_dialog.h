// The About box: a black dialog whose credits scroll upwards in green,
// drawn by a thread of its own (about/credits.h). The box holds its credits'
// state, which the thread shares; the thread draws on the state's off-screen
// surface (QtCreditSurface); each frame it presents
// goes to the box through three buffers handed back and forth
// (about/frame_buffers.h), copied only when the lines on the surface
// changed, and the box is woken through an event counter, so a frame
// allocates nothing. The box paints the newest frame at the newest row.
//   CAboutDlg dlg(this);
//   dlg.exec();
#pragma once

#include <QDialog>
#include <QFont>
#include <QImage>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "about/credits.h"
#include "about/frame_buffers.h"

class QSocketNotifier;

namespace velmarind {

class CAboutDlg;

// The credit surface as a QImage of width x (height + 30), black, text in
// RGB(0, 255, 125). Frames go to the box set with SetTarget; with none, no
// box is woken. Made and destroyed on the window's thread while no drawing
// thread runs (about/credits.h).
class QtCreditSurface final : public ICreditSurface {
 public:
  explicit QtCreditSurface(CreditSize size);
  ~QtCreditSurface() override;
  void Clear() override;
  void DrawLine(int x, int y, TextView text) override;
  void PresentFrame(int y) override;

  // Connects the box that receives frames (window's thread).
  void SetTarget(CAboutDlg* target);
  // Disconnects box if it is the one connected. Once this returns, the box
  // is woken no more.
  void Disconnect(CAboutDlg* box);
  // The surface of credits, when it has one of these.
  static QtCreditSurface* Of(CreditsState& credits);

  // Window's thread: the descriptor that becomes readable when a frame
  // came; TakeFrame reads it, takes the newest frame and its row, and says
  // whether the frame's pixels are new (otherwise only the row moved).
  int WakeDescriptor() const { return m_wakeFd; }
  bool TakeFrame(int& y);
  // Where the front frame is not black (window's thread).
  QRect FrontBounds() const { return m_frontBounds; }
  // The frame the box shows (window's thread; black before the first).
  const QImage& FrontImage() const { return m_frontImages[static_cast<size_t>(m_buffers.FrontIndex())]; }
  // How many times the surface was copied into a frame buffer (for checks).
  int FramesCopied() const { return m_nCopies.load(); }

 private:
  struct DrawnLine {
    int x, y;
    Text text;
  };

  QImage m_image;
  CreditSize m_size;
  QFont m_font;
  // What the surface holds since its last clear: the lines drawn, so that a
  // line drawn again in the same place costs nothing. m_nVersion counts the
  // changes; m_nPublished is the version in the last published buffer.
  std::vector<DrawnLine> m_drawn;
  uint64_t m_nVersion = 0;
  uint64_t m_nPublished = ~uint64_t{0};
  TripleFrameBuffer m_buffers;
  // One QImage over each buffer's pixels, made once.
  std::array<QImage, 3> m_frontImages;
  QRect m_frontBounds;
  std::atomic<int> m_y{0};
  std::atomic<int> m_nCopies{0};
  int m_wakeFd = -1;
  std::mutex m_mxTarget;
  CAboutDlg* m_target = nullptr;
};

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr QRgb kTextColour = 0xFF00FF7D;  // RGB(0, 255, 125)

  explicit CAboutDlg(QWidget* parent = nullptr);
  ~CAboutDlg() override;

  // A frame came from the drawing thread (user-interface thread).
  void OnFrameReady();

  // For checks: the last frame, its row, and how many frames arrived.
  const QImage& LastFrame() const;
  int LastFrameY() const { return m_frameY; }
  int FramesReceived() const { return m_nFrames; }
  bool ThreadRunning() const { return m_box.ThreadRunning(); }
  // This box's credits and their surface (for checks; null while it has
  // none, before the first paint and after the close).
  CreditsState& Credits() { return m_credits; }
  QtCreditSurface* Surface() { return QtCreditSurface::Of(m_credits); }

  void done(int result) override;

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  // Enter closes the box like Esc (it has no button to press).
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void OnPaint();
  void OnDestroy();

  CreditsState m_credits;  // shared with the drawing thread, which m_box joins first
  CreditsBox m_box{m_credits};
  QtCreditSurface* m_surface = nullptr;  // connected, while frames come; null after the close
  QImage m_noFrame;                      // what LastFrame gives before the first frame
  std::unique_ptr<QSocketNotifier> m_wake;
  int m_frameY = 0;
  int m_nFrames = 0;
  bool m_bDestroyed = false;
};

}  // namespace velmarind
