// Writing an XMLNode tree as XML text.
//
// The writer adds no layout of its own: indentation and line breaks come from the tree's texts,
// so a document read and written again keeps its form. An element is "<" name, then each
// attribute with a name as name="value" (or the bare name when it has no value), blank
// separated, then ">" content "</" name ">", or "/>" without content. A declaration is written
// "<?" name attributes "?>" followed by its content, without an end tag; a nameless node writes
// its content only. In attribute values and texts the characters & < > " ' are written as
// "&amp;", "&lt;", "&gt;", "&quot;", "&apos;"; clear sections are written verbatim between their
// markers. The tree is walked with a stack of its own, so depth costs no call stack.

#include "common/xml_node.h"

#include "common/xml_record.h"

#include <algorithm>
#include <cwchar>

using namespace xml_detail;

namespace {

// The writer runs twice over the tree: once into a counter for the length, once into a buffer of
// that length.
const wchar_t* reference(wchar_t c)
{
    switch (c) {
    case L'&': return L"&amp;";
    case L'<': return L"&lt;";
    case L'>': return L"&gt;";
    case L'"': return L"&quot;";
    case L'\'': return L"&apos;";
    default: return nullptr;
    }
}

struct Counter {
    std::size_t size = 0;
    void put(wchar_t) { ++size; }
    void put(std::wstring_view text) { size += text.size(); }
    void putEscaped(std::wstring_view text)
    {
        size += text.size();
        for (const wchar_t c : text)
            if (const wchar_t* escaped = reference(c))
                size += std::wcslen(escaped) - 1;
    }
};

struct Filler {
    wchar_t* at;
    void put(wchar_t c) { *at++ = c; }
    void put(std::wstring_view text) { at = std::copy(text.begin(), text.end(), at); }
    void putEscaped(std::wstring_view text)
    {
        for (const wchar_t c : text) {
            if (const wchar_t* escaped = reference(c))
                put(escaped);
            else
                *at++ = c;
        }
    }
};

// Writes the start of an element; true when its content follows (and, unless it is a
// declaration, an end tag after it).
template <class Sink>
bool putStart(Sink& out, const Record* r)
{
    if (!r->name.data)
        return true;
    out.put(r->declaration ? L"<?" : L"<");
    out.put(r->name.view());
    for (const Attribute& attribute : r->attributes) {
        if (attribute.name.length == 0)
            continue;
        out.put(L' ');
        out.put(attribute.name.view());
        if (attribute.value.data) {
            out.put(L"=\"");
            out.putEscaped(attribute.value.view());
            out.put(L'"');
        }
    }
    out.put(r->declaration ? L"?>" : r->order.empty() ? L"/>" : L">");
    return r->declaration || !r->order.empty();
}

template <class Sink>
void putTree(Sink& out, const Record* top)
{
    struct Frame {
        const Record* record;
        std::size_t next;
    };
    std::vector<Frame> stack;
    if (putStart(out, top))
        stack.push_back({top, 0});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const Record* r = frame.record;
        if (frame.next == r->order.size) {
            if (r->name.data && !r->declaration) {
                out.put(L"</");
                out.put(r->name.view());
                out.put(L'>');
            }
            stack.pop_back();
            continue;
        }
        const int entry = r->order[frame.next++];
        const std::size_t index = orderIndex(entry);
        switch (orderKind(entry)) {
        case OrderElement:
            if (putStart(out, r->children[index]))
                stack.push_back({r->children[index], 0}); // frame is not used after this
            break;
        case OrderText:
            out.putEscaped(r->texts[index].view());
            break;
        case OrderClear: {
            const Clear& clear = r->clears[index];
            out.put(clear.markers->opening);
            out.put(clear.value.view());
            out.put(clear.markers->closing);
            break;
        }
        }
    }
}

} // namespace

std::wstring XMLNode::toText() const
{
    std::wstring text;
    if (!m_pRecord)
        return text;
    Counter counter;
    putTree(counter, m_pRecord);
    text.resize(counter.size);
    Filler filler{text.data()};
    putTree(filler, m_pRecord);
    return text;
}
