#include "about/frame_buffers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

namespace velmarind {
namespace {

TEST(TripleFrameBuffer, HandsOverTheNewestFrameWithoutCopying) {
  TripleFrameBuffer b;
  b.Resize(4, 3);
  EXPECT_EQ(b.Width(), 4);
  EXPECT_EQ(b.Height(), 3);
  // Black to start with, and nothing new yet.
  EXPECT_EQ(b.Front()[0], 0xFF000000u);
  EXPECT_FALSE(b.TakeNewest());

  std::set<const uint32_t*> buffers;
  for (int i = 0; i < 3; ++i) buffers.insert(b.Buffer(i));
  EXPECT_EQ(buffers.size(), 3u);

  // Two frames published before the window looks: it takes the second.
  b.Back()[0] = 1;
  b.Publish();
  b.Back()[0] = 2;
  b.Publish();
  ASSERT_TRUE(b.TakeNewest());
  EXPECT_EQ(b.Front()[0], 2u);
  EXPECT_FALSE(b.TakeNewest());  // taken once
  EXPECT_EQ(b.Front()[0], 2u);

  // The buffer shown is never the one being filled, and only the three
  // buffers made at the start are ever used.
  for (uint32_t frame = 3; frame < 50; ++frame) {
    EXPECT_NE(b.Back(), b.Front());
    EXPECT_TRUE(buffers.count(b.Back()));
    b.Back()[0] = frame;
    b.Publish();
    if (frame % 3 == 0) {
      ASSERT_TRUE(b.TakeNewest());
      EXPECT_EQ(b.Front()[0], frame);
    }
  }
}

// A drawing thread fills whole frames with their number while this thread
// takes them: every frame taken is whole (no pixel of another frame) and
// the numbers never go back. Meant for ThreadSanitizer too.
TEST(TripleFrameBuffer, FramesTakenWhileDrawingAreWholeAndInOrder) {
  TripleFrameBuffer b;
  b.Resize(64, 16);
  constexpr uint32_t kFrames = 20000;
  std::thread drawer([&] {
    for (uint32_t f = 1; f <= kFrames; ++f) {
      uint32_t* px = b.Back();
      for (int i = 0; i < 64 * 16; ++i) px[i] = f;
      b.Publish();
    }
  });
  uint32_t last = 0;
  bool whole = true, ordered = true;
  while (last < kFrames) {
    if (!b.TakeNewest()) {
      std::this_thread::yield();
      continue;
    }
    const uint32_t* px = b.Front();
    for (int i = 1; i < 64 * 16; ++i) whole = whole && px[i] == px[0];
    ordered = ordered && px[0] > last;
    last = px[0];
  }
  drawer.join();
  EXPECT_TRUE(whole);
  EXPECT_TRUE(ordered);
  EXPECT_EQ(last, kFrames);
}

}  // namespace
}  // namespace velmarind
