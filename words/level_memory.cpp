#include "words/level_memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace velmarind {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kPage = 4096;

size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

bool IsMapped(size_t bytes) { return bytes >= kMappedLevelBytes; }

}  // namespace

void* AllocateLevelMemory(size_t bytes, bool hugePages) {
  if (!IsMapped(bytes)) return ::operator new(bytes == 0 ? 1 : bytes);
  // Map a huge page more than needed and cut it to a huge-page boundary, so
  // that the whole buffer can be backed by huge pages.
  const size_t length = RoundUp(bytes, kHugePage);
  void* raw = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = RoundUp(start, kHugePage);
  if (aligned > start) ::munmap(raw, aligned - start);
  const uintptr_t end = start + length + kHugePage;
  if (end > aligned + length) ::munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
  void* p = reinterpret_cast<void*>(aligned);
  // A hint: without huge pages it works the same.
  ::madvise(p, length, hugePages ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
  return p;
}

void FreeLevelMemory(void* p, size_t bytes) noexcept {
  if (p == nullptr) return;
  if (!IsMapped(bytes)) {
    ::operator delete(p);
    return;
  }
  ::munmap(p, RoundUp(bytes, kHugePage));
}

LevelBuffer& LevelBuffer::operator=(LevelBuffer&& o) noexcept {
  if (this != &o) {
    Free();
    m_data = o.m_data;
    m_bytes = o.m_bytes;
    m_mapped = o.m_mapped;
    o.m_data = nullptr;
    o.m_bytes = 0;
    o.m_mapped = 0;
  }
  return *this;
}

void LevelBuffer::Shrink(size_t bytes) noexcept {
  if (m_data == nullptr || !IsMapped(m_bytes)) return;  // heap buffers are small
  const size_t have = m_mapped != 0 ? m_mapped : RoundUp(m_bytes, kHugePage);
  const size_t keep = RoundUp(bytes == 0 ? 1 : bytes, kPage);  // never the whole mapping
  if (keep >= have) return;
  ::munmap(static_cast<char*>(m_data) + keep, have - keep);
  m_mapped = keep;
}

void LevelBuffer::Free() noexcept {
  if (m_data == nullptr) return;
  if (m_mapped != 0) {
    ::munmap(m_data, m_mapped);
  } else {
    FreeLevelMemory(m_data, m_bytes);
  }
  m_data = nullptr;
  m_bytes = 0;
  m_mapped = 0;
}

}  // namespace velmarind
