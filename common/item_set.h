#pragma once

// A growable array of values that callers fill in place and read through a plain pointer.
// Storage grows by a step that starts at N elements: each new capacity is the old capacity plus
// the step, rounded up to whole 4096-byte pages, and the step then becomes that capacity, but at
// most 32 KiB worth of elements. Growing copies the elements into new storage, so a caller that
// keeps pointers into it corrects them by the displacement that append returns.
//
// Counts are signed 32-bit, as the callers keep them; a request beyond that range throws
// velm::exception.

#include "common/exception.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>

template <typename T, int N> class ItemSet {
public:
    ItemSet() = default;
    ItemSet(const ItemSet& other) { insert(other.m_pItems, other.m_count); }
    ItemSet& operator=(const ItemSet& other)
    {
        if (this != &other)
            insert(other.m_pItems, other.m_count);
        return *this;
    }
    virtual ~ItemSet() { delete[] m_pItems; }

    // Count 0; with release also the storage goes and the step starts again.
    virtual void clear(bool release)
    {
        m_count = 0;
        if (release) {
            delete[] m_pItems;
            m_pItems = nullptr;
            m_capacity = 0;
            m_step = N;
        }
    }

    // Empties the set and makes room for n elements without copying the old ones.
    T* reserve(int n)
    {
        m_count = 0;
        if (m_capacity < n)
            replaceStorage(n, 0);
        return m_pItems;
    }

    // Appends n elements; returns by how many bytes the storage moved (0 when it stayed).
    std::ptrdiff_t append(const T* items, int n)
    {
        if (n <= 0 || !items)
            return 0;
        // The source may lie in the storage itself, which growing moves.
        const std::less_equal<const T*> notAfter;
        const bool own = m_count > 0 && notAfter(m_pItems, items) && notAfter(items, m_pItems + m_count - 1);
        const std::ptrdiff_t offset = own ? items - m_pItems : 0;
        const std::ptrdiff_t moved = ensure(total(m_count, n));
        if (own)
            items = m_pItems + offset;
        std::copy(items, items + n, m_pItems + m_count);
        m_count += n;
        return moved;
    }

    std::ptrdiff_t append(const T& item) { return append(&item, 1); }

    // Replaces the content by a copy of n elements; the storage is replaced only when too small.
    void insert(const T* items, int n)
    {
        if (n <= 0 || !items) {
            m_count = 0;
            return;
        }
        if (m_capacity < n) {
            // The source may lie in the old storage: copy before it goes.
            Growth growth = grow(n);
            T* fresh = new T[growth.capacity];
            std::copy(items, items + n, fresh);
            adopt(fresh, growth);
        } else {
            std::copy(items, items + n, m_pItems);
        }
        m_count = n;
    }

    // An index at or past the count first extends the count to index + 1 and sets that element to
    // the default value (for points the invalid point); elements in between are not set.
    T& operator[](int index)
    {
        if (index >= m_count) {
            ensure(total(index, 1));
            m_pItems[index] = T();
            m_count = index + 1;
        }
        return m_pItems[index];
    }
    const T& operator[](int index) const { return m_pItems[index]; }

    T* data() { return m_pItems; }
    const T* data() const { return m_pItems; }
    int count() const { return m_count; }
    int capacity() const { return m_capacity; }
    int step() const { return m_step; }

protected:
    // Makes room for n elements, keeping the content; returns the displacement in bytes.
    std::ptrdiff_t ensure(int n)
    {
        if (n <= m_capacity)
            return 0;
        // The old address is taken as a number before the storage goes: a freed pointer may not
        // be used, not even in arithmetic.
        const std::uintptr_t old = reinterpret_cast<std::uintptr_t>(m_pItems);
        replaceStorage(n, m_count);
        return static_cast<std::ptrdiff_t>(reinterpret_cast<std::uintptr_t>(m_pItems) - old);
    }

    void setCount(int n) { m_count = n; }

private:
    static constexpr std::int64_t kPage = 4096;
    static constexpr std::int64_t kMaxStepBytes = 32768;

    static int total(int a, int b)
    {
        const std::int64_t sum = static_cast<std::int64_t>(a) + b;
        if (a < 0 || sum > INT32_MAX)
            VELM_THROW(velm::exception("ItemSet: %lld items do not fit", static_cast<long long>(sum)));
        return static_cast<int>(sum);
    }

    struct Growth {
        int capacity;
        int step;
    };

    // Raises the capacity step by step until it holds n.
    Growth grow(int n) const
    {
        constexpr std::int64_t size = static_cast<std::int64_t>(sizeof(T));
        constexpr std::int64_t maxStep = std::max<std::int64_t>(1, kMaxStepBytes / size);
        std::int64_t capacity = m_capacity;
        std::int64_t step = m_step;
        while (capacity < n) {
            const std::int64_t bytes = (capacity + step) * size;
            capacity = (bytes + kPage - 1) / kPage * kPage / size;
            step = std::min(capacity, maxStep);
        }
        return Growth{static_cast<int>(std::min<std::int64_t>(capacity, INT32_MAX)), static_cast<int>(step)};
    }

    void adopt(T* fresh, const Growth& growth)
    {
        delete[] m_pItems;
        m_pItems = fresh;
        m_capacity = growth.capacity;
        m_step = growth.step;
    }

    // New storage for n elements that keeps the first `keep` of the old.
    void replaceStorage(int n, int keep)
    {
        const Growth growth = grow(n);
        T* fresh = new T[growth.capacity];
        std::copy(m_pItems, m_pItems + keep, fresh);
        adopt(fresh, growth);
    }

    T* m_pItems = nullptr;
    int m_count = 0;
    int m_capacity = 0;
    int m_step = N;
};
