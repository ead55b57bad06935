#include "common/xml_node.h"

#include "common/xml_record.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <locale.h>

namespace xml_detail {

const ClearMarkers kClearMarkers[ClearKindCount] = {
    {L"<![CDATA[", L"]]>"}, {L"<!DOCTYPE", L">"},      {L"<!--", L"-->"},
    {L"<PRE>", L"</PRE>"},  {L"<Script>", L"</Script>"}, {L"<!DOCTYPE", L"]>"},
};

Record* newRecord(const wchar_t* name, std::size_t length, bool declaration)
{
    Record* record = new Record;
    if (name) {
        record->name.assign(name, length);
        record->named = true;
    }
    record->declaration = declaration;
    return record;
}

// Iterative, so that a deeply nested tree cannot exhaust the stack.
void release(Record* record)
{
    if (!record || --record->references > 0)
        return;
    std::vector<Record*> doomed{record};
    while (!doomed.empty()) {
        Record* r = doomed.back();
        doomed.pop_back();
        for (Record* child : r->children) {
            child->parent = nullptr;
            if (--child->references == 0)
                doomed.push_back(child);
        }
        delete r;
    }
}

void appendChild(Record* parent, Record* child)
{
    child->parent = parent;
    parent->order.push_back(orderEntry(parent->children.size(), OrderElement));
    parent->children.push_back(child);
}

void appendText(Record* record, std::wstring&& text)
{
    record->order.push_back(orderEntry(record->texts.size(), OrderText));
    record->texts.push_back(std::move(text));
}

namespace {

// Makes room for an item of the kind at an order position and gives its index in its own array:
// the number of items of that kind before the position. Later items of the kind move up by one.
std::size_t insertOrder(Record* record, OrderKind kind, int position)
{
    std::vector<int>& order = record->order;
    const std::size_t at =
        position < 0 || static_cast<std::size_t>(position) > order.size() ? order.size() : static_cast<std::size_t>(position);
    std::size_t index = 0;
    for (std::size_t i = 0; i < at; ++i)
        index += orderKind(order[i]) == kind;
    for (std::size_t i = at; i < order.size(); ++i)
        if (orderKind(order[i]) == kind)
            order[i] += 4;
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), orderEntry(index, kind));
    return index;
}

// Drops the order entry of an item; later items of the kind move down by one.
void eraseOrder(Record* record, OrderKind kind, std::size_t index)
{
    std::vector<int>& order = record->order;
    const int entry = orderEntry(index, kind);
    order.erase(std::find(order.begin(), order.end(), entry));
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

} // namespace xml_detail

using namespace xml_detail;

XMLNode::XMLNode(Record* record) noexcept : m_pRecord(record)
{
    if (m_pRecord)
        ++m_pRecord->references;
}

XMLNode::XMLNode(const XMLNode& other) noexcept : XMLNode(other.m_pRecord) {}

XMLNode& XMLNode::operator=(const XMLNode& other) noexcept
{
    if (other.m_pRecord)
        ++other.m_pRecord->references;
    release(m_pRecord);
    m_pRecord = other.m_pRecord;
    return *this;
}

XMLNode& XMLNode::operator=(XMLNode&& other) noexcept
{
    if (this != &other) {
        release(m_pRecord);
        m_pRecord = other.m_pRecord;
        other.m_pRecord = nullptr;
    }
    return *this;
}

XMLNode::~XMLNode() { release(m_pRecord); }

XMLNode XMLNode::makeTopNode(const wchar_t* name, bool declaration)
{
    XMLNode node;
    node.m_pRecord = newRecord(name, name ? std::wcslen(name) : 0, declaration);
    return node;
}

XMLNode XMLNode::addChild(const wchar_t* name, bool declaration, int position)
{
    if (!m_pRecord || !name)
        return XMLNode();
    Record* child = newRecord(name, std::wcslen(name), declaration);
    const std::size_t index = insertOrder(m_pRecord, OrderElement, position);
    child->parent = m_pRecord;
    m_pRecord->children.insert(m_pRecord->children.begin() + static_cast<std::ptrdiff_t>(index), child);
    return XMLNode(child);
}

void XMLNode::addAttribute(const wchar_t* name, const wchar_t* value)
{
    if (!m_pRecord || !name)
        return;
    m_pRecord->attributes.push_back({name, value ? value : L"", value != nullptr});
}

void XMLNode::addText(std::wstring_view text, int position)
{
    if (!m_pRecord)
        return;
    const std::size_t index = insertOrder(m_pRecord, OrderText, position);
    m_pRecord->texts.insert(m_pRecord->texts.begin() + static_cast<std::ptrdiff_t>(index), std::wstring(text));
}

void XMLNode::removeText(int index)
{
    if (index < 0 || index >= textCount())
        return;
    m_pRecord->texts.erase(m_pRecord->texts.begin() + index);
    eraseOrder(m_pRecord, OrderText, static_cast<std::size_t>(index));
}

void XMLNode::removeClear(int index)
{
    if (index < 0 || index >= clearCount())
        return;
    m_pRecord->clears.erase(m_pRecord->clears.begin() + index);
    eraseOrder(m_pRecord, OrderClear, static_cast<std::size_t>(index));
}

void XMLNode::removeContent()
{
    Record* r = m_pRecord;
    if (!r)
        return;
    if (Record* parent = r->parent) {
        auto& siblings = parent->children;
        const auto at = std::find(siblings.begin(), siblings.end(), r);
        const auto index = static_cast<std::size_t>(at - siblings.begin());
        siblings.erase(at);
        eraseOrder(parent, OrderElement, index);
        r->parent = nullptr;
        --r->references; // the parent's; this handle still holds one
    }
    std::vector<Record*> children;
    children.swap(r->children);
    r->name.clear();
    r->named = false;
    r->attributes.clear();
    r->texts.clear();
    r->clears.clear();
    r->order.clear();
    for (Record* child : children) {
        child->parent = nullptr;
        release(child);
    }
}

const wchar_t* XMLNode::name() const { return m_pRecord && m_pRecord->named ? m_pRecord->name.c_str() : nullptr; }

bool XMLNode::isDeclaration() const { return m_pRecord && m_pRecord->declaration; }

XMLNode XMLNode::parentNode() const { return XMLNode(m_pRecord ? m_pRecord->parent : nullptr); }

int XMLNode::childCount() const { return m_pRecord ? static_cast<int>(m_pRecord->children.size()) : 0; }

int XMLNode::childCount(const wchar_t* name) const
{
    if (!m_pRecord || !name)
        return 0;
    return static_cast<int>(std::count_if(m_pRecord->children.begin(), m_pRecord->children.end(),
                                          [name](const Record* c) { return c->named && sameName(c->name, name); }));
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
        if (!c->named || !sameName(c->name, name))
            continue;
        if (seen++ == index)
            return XMLNode(c);
        last = c;
    }
    return XMLNode(index < 0 ? last : nullptr);
}

int XMLNode::textCount() const { return m_pRecord ? static_cast<int>(m_pRecord->texts.size()) : 0; }

const wchar_t* XMLNode::text(int index) const
{
    if (index < 0 || index >= textCount())
        return nullptr;
    return m_pRecord->texts[static_cast<std::size_t>(index)].c_str();
}

int XMLNode::clearCount() const { return m_pRecord ? static_cast<int>(m_pRecord->clears.size()) : 0; }

int XMLNode::contentCount() const { return m_pRecord ? nAttribute() + static_cast<int>(m_pRecord->order.size()) : 0; }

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
    const int entry = m_pRecord->order[static_cast<std::size_t>(index - nAttribute())];
    const std::size_t at = orderIndex(entry);
    switch (orderKind(entry)) {
    case OrderElement:
        item.kind = ContentElement;
        item.child = XMLNode(m_pRecord->children[at]);
        break;
    case OrderText:
        item.kind = ContentText;
        item.text = m_pRecord->texts[at].c_str();
        break;
    case OrderClear:
        item.kind = ContentClear;
        item.clearValue = m_pRecord->clears[at].value.c_str();
        item.clearOpening = m_pRecord->clears[at].markers->opening;
        item.clearClosing = m_pRecord->clears[at].markers->closing;
        break;
    }
    return item;
}

int XMLNode::orderPosition(const XMLNode& child) const
{
    if (!m_pRecord || !child.m_pRecord || child.m_pRecord->parent != m_pRecord)
        return -1;
    const auto& children = m_pRecord->children;
    const auto index = static_cast<std::size_t>(std::find(children.begin(), children.end(), child.m_pRecord) - children.begin());
    const auto& order = m_pRecord->order;
    return static_cast<int>(std::find(order.begin(), order.end(), orderEntry(index, OrderElement)) - order.begin());
}

int XMLNode::nAttribute() const { return m_pRecord ? static_cast<int>(m_pRecord->attributes.size()) : 0; }

const wchar_t* XMLNode::getAttributeName(int index) const
{
    if (index < 0 || index >= nAttribute())
        return nullptr;
    return m_pRecord->attributes[static_cast<std::size_t>(index)].name.c_str();
}

const wchar_t* XMLNode::getAttributeValue(int index) const
{
    if (index < 0 || index >= nAttribute())
        return nullptr;
    const Attribute& attribute = m_pRecord->attributes[static_cast<std::size_t>(index)];
    return attribute.hasValue ? attribute.value.c_str() : nullptr;
}

bool XMLNode::sameName(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && fold(a[i]) != fold(b[i]))
            return false;
    return true;
}
