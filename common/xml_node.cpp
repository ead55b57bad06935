/*
 * Implements XMLNode as a counted handle on records that form a tree, with their memory in a
 * shared arena or on the heap. A record keeps elements, texts and clears in arrays of their own,
 * and its order array holds their mixed sequence, so an edit has to change both together. Methods
 * that add or remove an item first call ownContent, which moves an arena record's content to the
 * heap, where single pieces can be freed. The arena counts its live records, the handles on them
 * and the records whose content is no longer in it, and these counts decide when it is deleted.
 */
#include "common/xml_node.h"

#include "common/xml_record.h"

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <cwctype>
#include <locale.h>

namespace xml_detail {

// <!DOCTYPE has two rows because it ends at > or, with an internal subset in brackets, at ]>.
const ClearMarkers kClearMarkers[ClearKindCount] = {
    {L"<![CDATA[", L"]]>"}, {L"<!DOCTYPE", L">"},      {L"<!--", L"-->"},
    {L"<PRE>", L"</PRE>"},  {L"<Script>", L"</Script>"}, {L"<!DOCTYPE", L"]>"},
};

// Shared by all arenas; 0 means no limit. Relaxed access is enough because the number guards no
// other data.
std::atomic<std::size_t> g_arenaLimit{0};

void* Arena::allocateInNewBlock(std::size_t bytes, std::size_t alignment)
{
    // Blocks double up to 4 MiB; a request larger than the next block gets one of its own.
    const std::size_t size = std::max(m_nextBlock, bytes + alignment);
    // The inner min keeps the remaining room from wrapping when the limit is set below what is
    // already taken. Whole blocks count: with 10 MiB allowed and 9 taken, a block of 2 MiB is
    // refused.
    if (const std::size_t limit = g_arenaLimit.load(std::memory_order_relaxed);
        limit && size > limit - std::min(limit, m_blockBytes))
        throw std::bad_alloc();
    // With the room reserved first, emplace_back has no need to reallocate, which could throw and
    // lose the new block.
    m_blocks.reserve(m_blocks.size() + 1);
    m_blocks.emplace_back(new char[size]);
    m_blockBytes += size;
    m_nextBlock = std::min<std::size_t>(m_nextBlock * 2, 4u << 20);
    m_at = m_blocks.back().get();
    m_end = m_at + size;
    // Steps up to the next multiple of the alignment, which must be a power of two: an address 5
    // past a multiple of 8 moves by -5 & 7 = 3 bytes. The size above includes this slack.
    char* at = m_at + (-reinterpret_cast<std::uintptr_t>(m_at) & (alignment - 1));
    m_at = at + bytes;
    return at;
}

Text copyText(std::wstring_view text, Arena* arena)
{
    // The terminator lets the data be handed out as a C string. A heap copy has to be released
    // with freeText; an arena copy must never go there.
    wchar_t* data = arena ? arena->allocateArray<wchar_t>(text.size() + 1) : new wchar_t[text.size() + 1];
    std::wmemcpy(data, text.data(), text.size());
    data[text.size()] = L'\0';
    return {data, text.size()};
}

void freeText(Text& text)
{
    delete[] text.data;
    text = Text();
}

Record* newRecord(Arena* arena, Text name, bool declaration)
{
    Record* record;
    if (arena) {
        record = new (arena->allocate(sizeof(Record), alignof(Record))) Record;
        ++arena->records;
    } else {
        record = new Record;
    }
    // The name is taken over, not copied, so it must lie where the record does, in the arena or on
    // the heap.
    record->arena = arena;
    record->contentArena = arena;
    record->name = name;
    record->declaration = declaration;
    return record;
}

namespace {

// Frees what a record owns on the heap and leaves it empty (and owning its content).
void freeContent(Record* r)
{
    // Arena content is merely dropped. The record counts as owning from here on, since a null
    // contentArena means heap content that destroy has to free.
    if (r->contentArena)
        ++r->arena->owning;
    else {
        freeText(r->name);
        for (Text& text : r->texts)
            freeText(text);
        for (Clear& clear : r->clears)
            freeText(clear.value);
        for (Attribute& attribute : r->attributes) {
            freeText(attribute.name);
            freeText(attribute.value);
        }
        // These free the arrays alone; the child records are left to the caller.
        r->children.free();
        r->texts.free();
        r->clears.free();
        r->attributes.free();
        r->order.free();
    }
    r->contentArena = nullptr;
    r->name = Text();
    r->children = {};
    r->texts = {};
    r->clears = {};
    r->attributes = {};
    r->order = {};
}

void destroy(Record* r)
{
    Arena* arena = r->arena;
    if (!arena) {
        freeContent(r);
        delete r;
        return;
    }
    // What an arena record holds goes with the arena, unless a change moved it to the heap.
    if (!r->contentArena) {
        // contentArena is null here, so freeContent does not raise owning, and the count added
        // when the content left the arena is given back.
        freeContent(r);
        --arena->owning;
    }
    if (--arena->records == 0)
        delete arena;
}

// Null stays null, so a missing text does not turn into an empty one.
Text ownText(const Text& text) { return text.data ? copyText(text.view(), nullptr) : Text(); }

// Makes room for an item of the kind at an order position and gives its index in its own array:
// the number of items of that kind before the position. Later items of the kind move up by one.
std::size_t insertOrder(Record* record, OrderKind kind, int position)
{
    Items<int>& order = record->order;
    const std::size_t at =
        position < 0 || static_cast<std::size_t>(position) > order.size ? order.size : static_cast<std::size_t>(position);
    // In the order element, text, element, a new element at position 2 gets index 1, and the old
    // element 1 becomes 2. The caller must then insert the item at that index of its own array.
    std::size_t index = 0;
    for (std::size_t i = 0; i < at; ++i)
        index += orderKind(order[i]) == kind;
    for (std::size_t i = at; i < order.size; ++i)
        if (orderKind(order[i]) == kind)
            order[i] += 4;
    order.insert(at, orderEntry(index, kind));
    return index;
}

// Drops the order entry of an item; later items of the kind move down by one.
void eraseOrder(Record* record, OrderKind kind, std::size_t index)
{
    Items<int>& order = record->order;
    const int entry = orderEntry(index, kind);
    order.erase(static_cast<std::size_t>(std::find(order.begin(), order.end(), entry) - order.begin()));
    for (int& e : order)
        if (orderKind(e) == kind && e > entry)
            e -= 4;
}

// The C library's case tables for all of Unicode, whatever locale the process runs in.
locale_t unicodeLocale()
{
    static const locale_t locale = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return l ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    }();
    return locale;
}

wchar_t fold(wchar_t c)
{
    if (c < 0x80)
        return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : c;
    return static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), unicodeLocale()));
}

} // namespace

// Iterative, so that a deeply nested tree cannot exhaust the stack.
void release(Record* record)
{
    if (!record || --record->references > 0)
        return;
    std::vector<Record*> doomed{record};
    while (!doomed.empty()) {
        Record* r = doomed.back();
        doomed.pop_back();
        // A child that a handle still holds survives as the top of its own tree. The array has to
        // be read before destroy frees it.
        for (Record* child : r->children) {
            child->parent = nullptr;
            if (--child->references == 0)
                doomed.push_back(child);
        }
        destroy(r);
    }
}

void acquireHandle(Record* record)
{
    if (!record)
        return;
    // A parent's hold on a child counts in references alone and is not part of the arena's
    // handles.
    ++record->references;
    if (record->arena)
        ++record->arena->handles;
}

void releaseHandle(Record* record)
{
    if (!record)
        return;
    Arena* arena = record->arena;
    // With the last handle gone and no heap content, the whole arena goes without a walk through
    // the tree. If some record has content on the heap, release has to visit the records to free
    // it.
    if (arena && --arena->handles == 0 && arena->owning == 0) {
        // Records hold nothing that needs destroying, and only records of the arena point here.
        delete arena;
        return;
    }
    release(record);
}

void ownContent(Record* r)
{
    if (!r->contentArena)
        return;
    ++r->arena->owning;
    // The child array is copied, but the child records stay where they are with their counts
    // unchanged. Texts are first copied as pointers and then replaced one by one with heap copies
    // that freeText can delete; the old characters stay in the arena.
    Record copy;
    copy.name = ownText(r->name);
    copy.children = Items<Record*>::copy(r->children.data, r->children.size, nullptr);
    copy.order = Items<int>::copy(r->order.data, r->order.size, nullptr);
    copy.texts = Items<Text>::copy(r->texts.data, r->texts.size, nullptr);
    for (Text& text : copy.texts)
        text = ownText(text);
    copy.clears = Items<Clear>::copy(r->clears.data, r->clears.size, nullptr);
    for (Clear& clear : copy.clears)
        clear.value = ownText(clear.value);
    copy.attributes = Items<Attribute>::copy(r->attributes.data, r->attributes.size, nullptr);
    for (Attribute& attribute : copy.attributes)
        attribute = {ownText(attribute.name), ownText(attribute.value)};
    r->contentArena = nullptr;
    r->name = copy.name;
    r->children = copy.children;
    r->order = copy.order;
    r->texts = copy.texts;
    r->clears = copy.clears;
    r->attributes = copy.attributes;
}

} // namespace xml_detail

using namespace xml_detail;

XMLNode::XMLNode(Record* record) noexcept : m_pRecord(record) { acquireHandle(record); }

XMLNode::XMLNode(const XMLNode& other) noexcept : XMLNode(other.m_pRecord) {}

void XMLNode::setParseMemoryLimit(std::size_t bytes)
{
    xml_detail::g_arenaLimit.store(bytes, std::memory_order_relaxed);
}

XMLNode& XMLNode::operator=(const XMLNode& other) noexcept
{
    // Taking the new record first keeps it alive when both handles share it or when it hangs below
    // the one given up.
    acquireHandle(other.m_pRecord);
    releaseHandle(m_pRecord);
    m_pRecord = other.m_pRecord;
    return *this;
}

XMLNode& XMLNode::operator=(XMLNode&& other) noexcept
{
    if (this != &other) {
        // The other handle keeps its record alive during this release, and its reference then
        // passes over without a new count.
        releaseHandle(m_pRecord);
        m_pRecord = other.m_pRecord;
        other.m_pRecord = nullptr;
    }
    return *this;
}

XMLNode::~XMLNode() { releaseHandle(m_pRecord); }

XMLNode XMLNode::makeTopNode(const wchar_t* name, bool declaration)
{
    XMLNode node;
    // Set directly, not through acquireHandle: the reference a new record starts with becomes this
    // handle's.
    node.m_pRecord = newRecord(nullptr, name ? copyText(name, nullptr) : Text(), declaration);
    return node;
}

XMLNode XMLNode::addChild(const wchar_t* name, bool declaration, int position)
{
    if (!m_pRecord || !name)
        return XMLNode();
    ownContent(m_pRecord);
    Record* child = newRecord(nullptr, copyText(name, nullptr), declaration);
    child->parent = m_pRecord;
    // The reference the new record starts with is the parent's, and the returned handle adds its
    // own. position counts in the mixed order, while insertOrder gives the index among the
    // elements.
    m_pRecord->children.insert(insertOrder(m_pRecord, OrderElement, position), child);
    return XMLNode(child);
}

void XMLNode::addAttribute(const wchar_t* name, const wchar_t* value)
{
    if (!m_pRecord || !name)
        return;
    ownContent(m_pRecord);
    // Attributes have no order entry, so they are simply appended.
    m_pRecord->attributes.insert(m_pRecord->attributes.size,
                                 {copyText(name, nullptr), value ? copyText(value, nullptr) : Text()});
}

void XMLNode::addText(std::wstring_view text, int position)
{
    if (!m_pRecord)
        return;
    ownContent(m_pRecord);
    m_pRecord->texts.insert(insertOrder(m_pRecord, OrderText, position), copyText(text, nullptr));
}

void XMLNode::removeText(int index)
{
    if (index < 0 || index >= textCount())
        return;
    ownContent(m_pRecord);
    const auto at = static_cast<std::size_t>(index);
    freeText(m_pRecord->texts[at]);
    m_pRecord->texts.erase(at);
    eraseOrder(m_pRecord, OrderText, at);
}

void XMLNode::removeClear(int index)
{
    if (index < 0 || index >= clearCount())
        return;
    ownContent(m_pRecord);
    const auto at = static_cast<std::size_t>(index);
    freeText(m_pRecord->clears[at].value);
    m_pRecord->clears.erase(at);
    eraseOrder(m_pRecord, OrderClear, at);
}

void XMLNode::removeContent()
{
    Record* r = m_pRecord;
    if (!r)
        return;
    if (Record* parent = r->parent) {
        ownContent(parent);
        auto& siblings = parent->children;
        const auto index = static_cast<std::size_t>(std::find(siblings.begin(), siblings.end(), r) - siblings.begin());
        siblings.erase(index);
        eraseOrder(parent, OrderElement, index);
        r->parent = nullptr;
        --r->references; // the parent's; this handle still holds one
    }
    // Saved first, since freeContent drops the array. The record itself stays as an empty node for
    // the handles on it, and children held elsewhere live on without a parent.
    const std::vector<Record*> children(r->children.begin(), r->children.end());
    freeContent(r);
    for (Record* child : children) {
        child->parent = nullptr;
        release(child);
    }
}

// Points into the record's own storage, so it must not be used once the content is removed or the
// record is gone.
const wchar_t* XMLNode::name() const { return m_pRecord ? m_pRecord->name.data : nullptr; }

bool XMLNode::isDeclaration() const { return m_pRecord && m_pRecord->declaration; }

XMLNode XMLNode::parentNode() const { return XMLNode(m_pRecord ? m_pRecord->parent : nullptr); }

int XMLNode::childCount() const { return m_pRecord ? static_cast<int>(m_pRecord->children.size) : 0; }

int XMLNode::childCount(const wchar_t* name) const
{
    if (!m_pRecord || !name)
        return 0;
    return static_cast<int>(std::count_if(m_pRecord->children.begin(), m_pRecord->children.end(),
                                          [name](const Record* c) { return c->name.data && sameName(c->name.view(), name); }));
}

XMLNode XMLNode::getChildNode(int index) const
{
    if (index < 0 || index >= childCount())
        return XMLNode();
    return XMLNode(m_pRecord->children[static_cast<std::size_t>(index)]);
}

XMLNode XMLNode::childNode(const wchar_t* name, int index) const
{
    if (!m_pRecord || !name)
        return XMLNode();
    Record* last = nullptr;
    int seen = 0;
    for (Record* c : m_pRecord->children) {
        if (!c->name.data || !sameName(c->name.view(), name))
            continue;
        // index counts matches only. A negative one never equals seen, so the walk runs to the end
        // and last holds the final match.
        if (seen++ == index)
            return XMLNode(c);
        last = c;
    }
    return XMLNode(index < 0 ? last : nullptr);
}

int XMLNode::textCount() const { return m_pRecord ? static_cast<int>(m_pRecord->texts.size) : 0; }

const wchar_t* XMLNode::text(int index) const
{
    if (index < 0 || index >= textCount())
        return nullptr;
    return m_pRecord->texts[static_cast<std::size_t>(index)].data;
}

int XMLNode::clearCount() const { return m_pRecord ? static_cast<int>(m_pRecord->clears.size) : 0; }

int XMLNode::contentCount() const { return m_pRecord ? nAttribute() + static_cast<int>(m_pRecord->order.size) : 0; }

XMLNode::ContentItem XMLNode::contentAt(int index) const
{
    ContentItem item;
    if (index < 0 || index >= contentCount())
        return item;
    if (index < nAttribute()) {
        item.kind = ContentAttribute;
        item.attributeName = getAttributeName(index);
        item.attributeValue = getAttributeValue(index);
        return item;
    }
    // Attributes come first: with 2 of them, index 3 is order entry 1.
    const int entry = m_pRecord->order[static_cast<std::size_t>(index - nAttribute())];
    const std::size_t at = orderIndex(entry);
    switch (orderKind(entry)) {
    case OrderElement:
        item.kind = ContentElement;
        item.child = XMLNode(m_pRecord->children[at]);
        break;
    case OrderText:
        item.kind = ContentText;
        item.text = m_pRecord->texts[at].data;
        break;
    case OrderClear:
        item.kind = ContentClear;
        item.clearValue = m_pRecord->clears[at].value.data;
        item.clearOpening = m_pRecord->clears[at].markers->opening;
        item.clearClosing = m_pRecord->clears[at].markers->closing;
        break;
    }
    return item;
}

int XMLNode::orderPosition(const XMLNode& child) const
{
    // With the parent confirmed, both searches below find their item. The result can be passed to
    // addChild or addText to place an item just before the child; as an index for contentAt it
    // needs nAttribute() added.
    if (!m_pRecord || !child.m_pRecord || child.m_pRecord->parent != m_pRecord)
        return -1;
    const auto& children = m_pRecord->children;
    const auto index = static_cast<std::size_t>(std::find(children.begin(), children.end(), child.m_pRecord) - children.begin());
    const auto& order = m_pRecord->order;
    return static_cast<int>(std::find(order.begin(), order.end(), orderEntry(index, OrderElement)) - order.begin());
}

int XMLNode::nAttribute() const { return m_pRecord ? static_cast<int>(m_pRecord->attributes.size) : 0; }

const wchar_t* XMLNode::getAttributeName(int index) const
{
    if (index < 0 || index >= nAttribute())
        return nullptr;
    return m_pRecord->attributes[static_cast<std::size_t>(index)].name.data;
}

const wchar_t* XMLNode::getAttributeValue(int index) const
{
    if (index < 0 || index >= nAttribute())
        return nullptr;
    return m_pRecord->attributes[static_cast<std::size_t>(index)].value.data;
}

bool XMLNode::sameName(std::wstring_view a, std::wstring_view b)
{
    // Folding maps one character to one, so texts of different length cannot match.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && fold(a[i]) != fold(b[i]))
            return false;
    return true;
}
