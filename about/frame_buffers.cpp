#include "about/frame_buffers.h"

namespace velmarind {

void TripleFrameBuffer::Resize(int width, int height) {
  m_width = width > 0 ? width : 0;
  m_height = height > 0 ? height : 0;
  const size_t pixels = static_cast<size_t>(m_width) * static_cast<size_t>(m_height);
  for (auto& b : m_buffers) b.assign(pixels, 0xFF000000u);
  m_back = 0;
  m_ready.store(1);
  m_front = 2;
}

void TripleFrameBuffer::Publish() {
  // The filled buffer becomes the ready one; the one ready before (taken or
  // not) is the next to fill.
  m_back = m_ready.exchange(m_back | kFresh, std::memory_order_acq_rel) & ~kFresh;
}

bool TripleFrameBuffer::TakeNewest() {
  if ((m_ready.load(std::memory_order_acquire) & kFresh) == 0) return false;
  m_front = m_ready.exchange(m_front, std::memory_order_acq_rel) & ~kFresh;
  return true;
}

}  // namespace velmarind
