#include "words/level_memory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

namespace velmarind {
namespace {

// Whether the page at p is mapped in this process.
bool Mapped(void* p) { return ::msync(p, 4096, MS_ASYNC) == 0 || errno != ENOMEM; }

// A shrunk mapped buffer gives its tail back; whoever maps those pages next
// owns them. Freeing the buffer, after it moved in any way, unmaps only
// what it kept.
TEST(LevelBuffer, AShrunkBufferFreedAfterAMoveLeavesTheTailItGaveBackAlone) {
  enum class Move { kNone, kConstruct, kAssign };
  for (Move move : {Move::kNone, Move::kConstruct, Move::kAssign}) {
    SCOPED_TRACE(static_cast<int>(move));
    auto buffer = std::make_unique<LevelBuffer>(4 * kMappedLevelBytes);
    char* start = static_cast<char*>(buffer->data());
    std::memset(start, 'x', 8192);
    buffer->Shrink(4096);
    // Another mapping takes the pages right after the kept one.
    void* other = ::mmap(start + 4096, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE,
                         -1, 0);
    ASSERT_EQ(other, static_cast<void*>(start + 4096)) << std::strerror(errno);
    static_cast<char*>(other)[0] = 'o';

    if (move == Move::kConstruct) {
      auto moved = std::make_unique<LevelBuffer>(std::move(*buffer));
      EXPECT_EQ(buffer->data(), nullptr);
      EXPECT_EQ(buffer->bytes(), 0u);
      buffer = std::move(moved);
    } else if (move == Move::kAssign) {
      auto moved = std::make_unique<LevelBuffer>();
      *moved = std::move(*buffer);
      EXPECT_EQ(buffer->data(), nullptr);
      buffer = std::move(moved);
    }
    ASSERT_EQ(buffer->data(), start);
    EXPECT_EQ(start[4095], 'x');
    buffer.reset();

    EXPECT_FALSE(Mapped(start));
    ASSERT_TRUE(Mapped(other));
    EXPECT_EQ(static_cast<char*>(other)[0], 'o');
    ::munmap(other, 4096);
  }
}

TEST(LevelBuffer, SmallBuffersComeFromTheHeapAndMoveWhole) {
  LevelBuffer small(100);
  ASSERT_NE(small.data(), nullptr);
  std::memset(small.data(), 7, 100);
  small.Shrink(10);  // a heap buffer keeps its size
  LevelBuffer moved(std::move(small));
  EXPECT_EQ(moved.bytes(), 100u);
  EXPECT_EQ(static_cast<char*>(moved.data())[99], 7);
  EXPECT_EQ(small.data(), nullptr);
}

}  // namespace
}  // namespace velmarind
