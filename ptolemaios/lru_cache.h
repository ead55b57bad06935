/*
 * Keeps entries in a map, each with a tick from a shared counter, and finds the oldest evictable
 * one by scanning all ticks. The number of evictable entries is not stored but derived as the
 * map's size less m_pinned, so whatever adds, pins, releases or clears entries must keep m_pinned
 * exact. Room is made before an entry is added or released, so that entry cannot be its own
 * victim.
 */
#pragma once

// A small key-value cache that keeps at most a given number of evictable entries, throwing out
// the least recently used one when a new evictable entry needs room. Pinned entries are never
// evicted and do not count against the maximum.

#include <algorithm>
#include <cstdint>
#include <map>

template <typename Key, typename Value> class LruCache {
public:
    explicit LruCache(unsigned maximum = 10) : m_maximum(maximum) {}

    // A present key only has its tick refreshed: its value and flag stay.
    bool add(const Key& key, const Value& value, bool removable)
    {
        auto found = m_entries.find(key);
        if (found != m_entries.end()) {
            // Adding a present key counts as a use; to change its flag, call setRemovable.
            found->second.tick = accessIndex();
            return true;
        }
        if (removable) {
            while (cacheRemovableItemsFreeCapacity() <= 0 && removeLruData(true)) {
            }
        } else {
            ++m_pinned;
        }
        m_entries.emplace(key, Entry{value, removable, accessIndex()});
        return true;
    }

    // Null for an absent key. Map nodes do not move, so the pointer holds until its entry is
    // erased, which a later add of another key can do.
    Value* operator()(const Key& key)
    {
        auto found = m_entries.find(key);
        if (found == m_entries.end())
            return nullptr;
        found->second.tick = accessIndex();
        return &found->second.value;
    }

    bool operator()(const Key& key, Value& value)
    {
        // Goes through the pointer lookup, so a hit refreshes the tick; a miss leaves value
        // untouched.
        const Value* found = (*this)(key);
        if (found)
            value = *found;
        return found != nullptr;
    }

    bool isCached(const Key& key) const { return m_entries.count(key) != 0; }
    // Throws std::out_of_range for an absent key, unlike the other lookups.
    bool isRemovable(const Key& key) const { return m_entries.at(key).removable; }

    bool setRemovable(const Key& key, bool removable)
    {
        auto found = m_entries.find(key);
        if (found == m_entries.end())
            return false;
        if (removable && !found->second.removable) {
            // The entry is still flagged as pinned here, so the scan passes it over and found
            // stays valid.
            while (cacheRemovableItemsFreeCapacity() <= 0 && removeLruData(true)) {
            }
            --m_pinned;
        } else if (!removable && found->second.removable) {
            ++m_pinned;
        }
        found->second.removable = removable;
        return true;
    }

    bool setMaxSize(unsigned n)
    {
        bool result = true;
        while (cacheRemovableItemsCount() > n)
            if (!removeLruData(true)) {
                result = false;
                break;
            }
        m_maximum = std::max<std::size_t>(n, cacheRemovableItemsCount());
        return result;
    }

    void clear(bool all)
    {
        if (all) {
            m_entries.clear();
            m_counter = 0;
            m_pinned = 0;
            return;
        }
        // Pinned entries stay, so m_pinned remains right, and the counter runs on to keep their
        // ticks older than new ones.
        std::erase_if(m_entries, [](const auto& item) { return item.second.removable; });
    }

    std::size_t size() const { return m_entries.size(); }

private:
    struct Entry {
        Value value;
        bool removable;
        std::uint32_t tick;
    };

    bool removeLruData(bool force)
    {
        if (!force && cacheRemovableItemsFreeCapacity() > 0)
            return true;
        auto victim = m_entries.end();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (it->second.removable && (victim == m_entries.end() || it->second.tick < victim->second.tick))
                victim = it;
        if (victim == m_entries.end())
            return false;
        m_entries.erase(victim);
        return true;
    }
    std::uint32_t accessIndex() { return m_counter++; }
    std::size_t cacheRemovableItemsCount() const { return m_entries.size() - m_pinned; }
    // Signed, since the result can fall below 0. With a maximum of 10, 3 pinned and 13 entries it
    // is 0, so one entry must go before another evictable one fits.
    long long cacheRemovableItemsFreeCapacity() const
    {
        return static_cast<long long>(m_pinned) + m_maximum - static_cast<long long>(m_entries.size());
    }

    std::map<Key, Entry> m_entries;
    std::uint32_t m_counter = 0;
    std::size_t m_maximum;
    std::size_t m_pinned = 0;
};
