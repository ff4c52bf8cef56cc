// Memory for the large buffers of a loaded level (its text, its entries).
// Big buffers are mapped on their own and asked for huge pages: a level
// switch then touches a few large pages instead of faulting in thousands of
// small ones, and freeing the level gives all of it back at once.
#pragma once

#include <cstddef>
#include <new>

namespace velmarind {

// Buffers from this size on are mapped; smaller ones come from the heap.
constexpr size_t kMappedLevelBytes = size_t{1} << 20;

// Mapped buffers ask for huge pages unless hugePages is false (for buffers
// of which only a few pages may ever be touched).
void* AllocateLevelMemory(size_t bytes, bool hugePages = true);
// bytes as given to AllocateLevelMemory.
void FreeLevelMemory(void* p, size_t bytes) noexcept;

// One level buffer, owned; Shrink gives a mapped buffer's tail back.
class LevelBuffer {
 public:
  LevelBuffer() = default;
  explicit LevelBuffer(size_t bytes) : m_data(AllocateLevelMemory(bytes)), m_bytes(bytes) {}
  LevelBuffer(LevelBuffer&& o) noexcept : m_data(o.m_data), m_bytes(o.m_bytes), m_mapped(o.m_mapped) {
    o.m_data = nullptr;
    o.m_bytes = 0;
    o.m_mapped = 0;
  }
  LevelBuffer& operator=(LevelBuffer&& o) noexcept;
  LevelBuffer(const LevelBuffer&) = delete;
  LevelBuffer& operator=(const LevelBuffer&) = delete;
  ~LevelBuffer() { Free(); }

  void* data() const noexcept { return m_data; }
  size_t bytes() const noexcept { return m_bytes; }
  // Keeps the first bytes (at most bytes()); the rest goes back to the system.
  void Shrink(size_t bytes) noexcept;
  void Free() noexcept;

 private:
  void* m_data = nullptr;
  size_t m_bytes = 0;
  size_t m_mapped = 0;  // mapped length after a Shrink of a mapped buffer, else 0
};

// Allocator of the level's entry vector.
template <class T>
struct LevelAllocator {
  using value_type = T;
  LevelAllocator() noexcept = default;
  template <class U>
  LevelAllocator(const LevelAllocator<U>&) noexcept {}
  T* allocate(size_t n) { return static_cast<T*>(AllocateLevelMemory(n * sizeof(T))); }
  void deallocate(T* p, size_t n) noexcept { FreeLevelMemory(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const LevelAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace velmarind
