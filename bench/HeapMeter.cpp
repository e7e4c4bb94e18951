/*
 * Replaces global operator new and delete with versions built on malloc and free that can keep a
 * tally. Allocations pass through Note and deletes through Release, which change the shared atomic
 * counters only while counting is on. A caller switches counting on, resets the peak, reads Held,
 * does its work and takes Peak less that reading.
 */
#include "bench/HeapMeter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> counting{false};
// Goes below zero when blocks taken with counting off are freed with it on, so only differences
// between readings mean something.
std::atomic<std::int64_t> held{0};
std::atomic<std::int64_t> peak{0};
std::atomic<std::uint64_t> allocations{0};

void Note(void* p)
{
    if (!counting.load(std::memory_order_relaxed)) return;
    // The usable size, so that new and delete count the same amount whatever
    // size the delete is told.
    const auto n = static_cast<std::int64_t>(malloc_usable_size(p));
    const std::int64_t now = held.fetch_add(n, std::memory_order_relaxed) + n;
    allocations.fetch_add(1, std::memory_order_relaxed);
    // Raises the peak without a lock. A failed exchange loads the current peak into top: with now
    // 500 and another thread's 700 stored meanwhile, the loop stops.
    std::int64_t top = peak.load(std::memory_order_relaxed);
    while (now > top && !peak.compare_exchange_weak(top, now, std::memory_order_relaxed)) {
    }
}

void* Allocate(std::size_t size)
{
    // malloc(0) may return null, which would look like a full heap.
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    Note(p);
    return p;
}

void* AllocateAligned(std::size_t size, std::align_val_t align)
{
    void* p = nullptr;
    const auto a = static_cast<std::size_t>(align);
    // posix_memalign refuses an alignment below the size of a pointer, so 4 becomes 8 on a 64-bit
    // system.
    if (posix_memalign(&p, a < sizeof(void*) ? sizeof(void*) : a, size ? size : 1) != 0) throw std::bad_alloc();
    Note(p);
    return p;
}

void Release(void* p) noexcept
{
    if (!p) return;
    // Measured before free, after which the size can no longer be asked.
    if (counting.load(std::memory_order_relaxed))
        held.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}

}  // namespace

namespace heap {

void Count(bool on)
{
    counting.store(on, std::memory_order_relaxed);
}

std::int64_t Held()
{
    return held.load(std::memory_order_relaxed);
}

void ResetPeak()
{
    peak.store(held.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

std::int64_t Peak()
{
    return peak.load(std::memory_order_relaxed);
}

std::uint64_t Allocations()
{
    return allocations.load(std::memory_order_relaxed);
}

}  // namespace heap

void* operator new(std::size_t size)
{
    return Allocate(size);
}

void* operator new[](std::size_t size)
{
    return Allocate(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // This form reports failure as null; an exception leaving a noexcept function would end the
    // program.
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}

void* operator new(std::size_t size, std::align_val_t align)
{
    return AllocateAligned(size, align);
}

void* operator new[](std::size_t size, std::align_val_t align)
{
    return AllocateAligned(size, align);
}

void operator delete(void* p) noexcept
{
    Release(p);
}

void operator delete[](void* p) noexcept
{
    Release(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    Release(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    Release(p);
}

void operator delete(void* p, std::align_val_t) noexcept
{
    Release(p);
}

void operator delete[](void* p, std::align_val_t) noexcept
{
    Release(p);
}

void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    Release(p);
}

void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    Release(p);
}
