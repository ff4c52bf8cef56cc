// Three pixel buffers handed between a drawing thread and the window's
// thread without copying and without allocating per frame: the drawing
// thread fills the back buffer and publishes it; the window takes the newest
// published buffer as its front and shows it. Neither side ever waits for
// the other, and the buffer being shown is never written.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace velmarind {

class TripleFrameBuffer {
 public:
  // Sets the buffers' size (32-bit pixels, black). Only while no thread
  // uses them.
  void Resize(int width, int height);
  int Width() const { return m_width; }
  int Height() const { return m_height; }

  // Drawing thread: the buffer to fill, then Publish to hand it over.
  uint32_t* Back() { return m_buffers[static_cast<size_t>(m_back)].data(); }
  void Publish();

  // Window's thread: takes the newest published buffer, if one came since
  // the last call (true), and returns the front buffer either way.
  bool TakeNewest();
  const uint32_t* Front() const { return m_buffers[static_cast<size_t>(m_front)].data(); }
  int FrontIndex() const { return m_front; }
  // The pixels of buffer i (0..2), for views made once over each buffer.
  const uint32_t* Buffer(int i) const { return m_buffers[static_cast<size_t>(i)].data(); }

 private:
  static constexpr int kFresh = 4;  // set on m_ready while not yet taken
  std::array<std::vector<uint32_t>, 3> m_buffers;
  int m_width = 0;
  int m_height = 0;
  int m_back = 0;                // drawing thread
  std::atomic<int> m_ready{1};   // shared: index, plus kFresh
  int m_front = 2;               // window's thread
};

}  // namespace velmarind
