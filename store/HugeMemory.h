#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

// Large arrays in memory that the kernel may back with 2 MiB pages. A table of 250,000 entries fills tens of
// megabytes of values on its first read; in 4 KiB pages that is thousands of page faults, which cost more
// than the copying itself. Below 2 MiB, the ordinary allocator.
namespace HugeMemory {

inline constexpr std::size_t PageSize = std::size_t{2} << 20;

inline std::size_t rounded(std::size_t bytes) {
    return (bytes + PageSize - 1) / PageSize * PageSize;
}

// A 2 MiB-aligned mapping of rounded(bytes), or nullptr.
inline void* map(std::size_t bytes) {
    const std::size_t size = rounded(bytes);
    void* raw = ::mmap(nullptr, size + PageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + PageSize - 1) / PageSize * PageSize;
    if (aligned > start)
        ::munmap(raw, aligned - start);
    const std::size_t tail = start + size + PageSize - (aligned + size);
    if (tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

inline void unmap(void* memory, std::size_t bytes) {
    ::munmap(memory, rounded(bytes));
}

template <class T> struct Allocator {
    using value_type = T;
    Allocator() = default;
    template <class U> Allocator(const Allocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < PageSize)
            return std::allocator<T>().allocate(n);
        if (void* memory = map(bytes))
            return static_cast<T*>(memory);
        throw std::bad_alloc();
    }
    void deallocate(T* p, std::size_t n) noexcept {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < PageSize)
            std::allocator<T>().deallocate(p, n);
        else
            unmap(p, bytes);
    }
    template <class U> bool operator==(const Allocator<U>&) const noexcept { return true; }
};

} // namespace HugeMemory
