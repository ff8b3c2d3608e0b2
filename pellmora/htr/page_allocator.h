#pragma once

// An allocator for the large buffers a run fills at once, the capture text
// above all. Blocks of LARGE_BLOCK bytes or more are mapped straight from the
// system and asked to be backed by huge pages where it offers them, so a
// 35 MB capture costs a few dozen page faults instead of thousands; smaller
// ones come from the usual heap. resize() leaves new elements uninitialised
// (default-initialised) instead of zero-filling them: whoever grows the buffer
// writes every byte it keeps.

#include <sys/mman.h>

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace pellmora {

inline constexpr std::size_t LARGE_BLOCK = std::size_t{2} << 20;

template <typename T>
struct PageAllocator {
  using value_type = T;

  PageAllocator() = default;
  template <typename U>
  PageAllocator(const PageAllocator<U>& /*other*/) noexcept {
  }  // NOLINT(google-explicit-constructor): rebinding converts implicitly

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = n * sizeof(T);
    if (bytes < LARGE_BLOCK) return std::allocator<T>().allocate(n);
    void* block =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    // Advice only: where huge pages are off or unknown the block stays as it is.
    (void)::madvise(block, bytes, MADV_HUGEPAGE);
    return static_cast<T*>(block);
  }

  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < LARGE_BLOCK) {
      std::allocator<T>().deallocate(p, n);
      return;
    }
    (void)::munmap(p, bytes);  // the range was mapped whole by allocate
  }

  // Value-less construction default-initialises: no zero-fill on resize.
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  template <typename U>
  bool operator==(const PageAllocator<U>& /*other*/) const noexcept {
    return true;
  }
};

}  // namespace pellmora
