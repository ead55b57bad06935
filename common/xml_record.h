#pragma once

// The shared record behind XMLNode handles, seen only by the tree's own sources (node
// operations, parser, writer).
//
// Memory: a parse puts its records, their arrays and their texts into one arena, a few large
// blocks that go when the last record in them goes, so reading a large document costs a few
// allocations instead of several per element. There the arrays have their exact length and
// equal texts (names, indentation) may be shared, since nothing changes a text in place. A
// record changed through the node operations first copies its content to the heap
// (ownContent), where each text and array is its own and is freed when replaced, so that edits of
// a long-lived document do not pile up in the arena. Records made by the node operations live on
// the heap.

#include "common/xml_node.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <vector>

namespace xml_detail {

// The most bytes one arena may take (0: no limit), set by XMLNode::setParseMemoryLimit.
extern std::atomic<std::size_t> g_arenaLimit;

// Blocks of memory handed out in order and never given back one by one.
class Arena {
public:
    explicit Arena(std::size_t firstBlock) : m_nextBlock(firstBlock) {}
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    // Inline for the common case of room in the current block.
    void* allocate(std::size_t bytes, std::size_t alignment)
    {
        if (m_at) {
            char* at = m_at + (-reinterpret_cast<std::uintptr_t>(m_at) & (alignment - 1));
            if (at <= m_end && bytes <= static_cast<std::size_t>(m_end - at)) {
                m_at = at + bytes;
                return at;
            }
        }
        return allocateInNewBlock(bytes, alignment);
    }
    template <class T>
    T* allocateArray(std::size_t n)
    {
        return static_cast<T*>(allocate(n * sizeof(T), alignof(T)));
    }

    int records = 0; // records placed here and not yet destroyed
    // References to its records held by handles, and its records whose content moved to the heap.
    // With neither left, no handle can reach a record here and no record elsewhere points here, so
    // the whole arena goes at once instead of record by record.
    int handles = 0;
    int owning = 0;

private:
    void* allocateInNewBlock(std::size_t bytes, std::size_t alignment);

    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::size_t m_blockBytes = 0; // in all blocks
    char* m_at = nullptr;
    char* m_end = nullptr;
    std::size_t m_nextBlock;
};

// A text ending in a zero character (not counted in its length); a null text is no text.
struct Text {
    const wchar_t* data = nullptr;
    std::size_t length = 0;

    std::wstring_view view() const { return {data ? data : L"", length}; }
};

// A text of its own on the heap, or a copy in the arena.
Text copyText(std::wstring_view text, Arena* arena);
void freeText(Text& text);

// An array of plain values: of exact length in an arena, or of its own on the heap, where it can
// grow and shrink.
template <class T>
struct Items {
    static_assert(std::is_trivially_copyable_v<T>);

    T* data = nullptr;
    std::uint32_t size = 0;
    std::uint32_t capacity = 0;

    T* begin() const { return data; }
    T* end() const { return data + size; }
    bool empty() const { return size == 0; }
    T& operator[](std::size_t i) const { return data[i]; }
    T& back() const { return data[size - 1]; }

    static Items copy(const T* from, std::size_t n, Arena* arena)
    {
        Items items;
        if (n == 0)
            return items;
        items.data = arena ? arena->allocateArray<T>(n) : static_cast<T*>(::operator new(n * sizeof(T)));
        void* to = items.data;
        // Most elements hold one or two items: copies of a known size are inlined, where a call to
        // memcpy would cost more than the copy.
        switch (n) {
        case 1: std::memcpy(to, from, sizeof(T)); break;
        case 2: std::memcpy(to, from, 2 * sizeof(T)); break;
        default: std::memcpy(to, from, n * sizeof(T)); break;
        }
        items.size = items.capacity = static_cast<std::uint32_t>(n);
        return items;
    }
    // Heap arrays only, from here on.
    void insert(std::size_t at, const T& value)
    {
        if (size == capacity) {
            const std::uint32_t wanted = capacity < 4 ? 4 : capacity * 2;
            T* grown = static_cast<T*>(::operator new(wanted * sizeof(T)));
            if (size)
                std::memcpy(static_cast<void*>(grown), data, size * sizeof(T));
            ::operator delete(data);
            data = grown;
            capacity = wanted;
        }
        std::memmove(static_cast<void*>(data + at + 1), data + at, (size - at) * sizeof(T));
        data[at] = value;
        ++size;
    }
    void erase(std::size_t at)
    {
        std::memmove(static_cast<void*>(data + at), data + at + 1, (size - at - 1) * sizeof(T));
        --size;
    }
    void free()
    {
        ::operator delete(data);
        data = nullptr;
        size = capacity = 0;
    }
};

enum OrderKind { OrderElement = 0, OrderText = 2, OrderClear = 3 };

inline int orderEntry(std::size_t index, OrderKind kind) { return static_cast<int>(index) * 4 + kind; }
inline OrderKind orderKind(int entry) { return static_cast<OrderKind>(entry & 3); }
inline std::size_t orderIndex(int entry) { return static_cast<std::size_t>(entry >> 2); }

// The clear sections, in the order the parser tries their openings. The second DOCTYPE row is
// the form whose internal subset (it holds a "<") ends at "]>".
struct ClearMarkers {
    const wchar_t* opening;
    const wchar_t* closing;
};
enum ClearKind { ClearCData, ClearDoctype, ClearComment, ClearPre, ClearScript, ClearDoctypeSubset, ClearKindCount };
extern const ClearMarkers kClearMarkers[ClearKindCount];
constexpr int kClearOpenings = ClearScript + 1;

struct Clear {
    Text value;
    const ClearMarkers* markers;
};

// An attribute without a value has a null value text.
struct Attribute {
    Text name;
    Text value;
};

} // namespace xml_detail

struct XMLNode::Record {
    xml_detail::Arena* arena = nullptr;        // where the record itself lives; null: the heap
    xml_detail::Arena* contentArena = nullptr; // where its texts and arrays live; null: its own
    xml_detail::Text name;                     // null for a nameless node
    bool declaration = false;
    int references = 1;
    Record* parent = nullptr;
    xml_detail::Items<Record*> children; // each holds one reference
    xml_detail::Items<xml_detail::Text> texts;
    xml_detail::Items<xml_detail::Clear> clears;
    xml_detail::Items<xml_detail::Attribute> attributes;
    xml_detail::Items<int> order;
};

namespace xml_detail {

using Record = XMLNode::Record;

// A new record with one reference (the caller's), in the arena or, without one, on the heap.
// Its name is taken as it is (the caller makes it live long enough).
Record* newRecord(Arena* arena, Text name, bool declaration);
// Drops one reference; records that reach none are freed with the children only they held.
void release(Record* record);
// The same for the reference of a handle, which is counted in the record's arena too.
void acquireHandle(Record* record);
void releaseHandle(Record* record);
// Gives the record content of its own on the heap before a change.
void ownContent(Record* record);

} // namespace xml_detail
