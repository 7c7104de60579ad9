// UnsetAllocator: vectors whose new elements are left unset.
#pragma once

#include <memory>
#include <utility>

// An allocator that leaves new elements of a trivial type unset
// (vector::resize does not clear them), for buffers whose every element read
// is written first: their pages are then first touched by the threads that
// fill them instead of all being cleared by one (a fresh page cost about
// 20 microseconds on a virtual machine).
template <class T>
struct UnsetAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UnsetAllocator<U>;
    };
    UnsetAllocator() = default;
    template <class U>
    UnsetAllocator(const UnsetAllocator<U>&) noexcept
    {
    }
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
