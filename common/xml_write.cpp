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

using namespace xml_detail;

namespace {

void appendEscaped(std::wstring& out, const std::wstring& text)
{
    std::size_t done = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t* reference;
        switch (text[i]) {
        case L'&': reference = L"&amp;"; break;
        case L'<': reference = L"&lt;"; break;
        case L'>': reference = L"&gt;"; break;
        case L'"': reference = L"&quot;"; break;
        case L'\'': reference = L"&apos;"; break;
        default: continue;
        }
        out.append(text, done, i - done);
        out += reference;
        done = i + 1;
    }
    out.append(text, done, std::wstring::npos);
}

// Writes the start of an element; true when its content follows (and, unless it is a
// declaration, an end tag after it).
bool writeStart(std::wstring& out, const Record* r)
{
    if (!r->named)
        return true;
    out += L'<';
    if (r->declaration)
        out += L'?';
    out += r->name;
    out += L' ';
    for (const Attribute& attribute : r->attributes) {
        if (attribute.name.empty())
            continue;
        out += attribute.name;
        if (attribute.hasValue) {
            out += L"=\"";
            appendEscaped(out, attribute.value);
            out += L'"';
        }
        out += L' ';
    }
    out.pop_back();
    if (r->declaration) {
        out += L"?>";
        return true;
    }
    if (r->order.empty()) {
        out += L"/>";
        return false;
    }
    out += L'>';
    return true;
}

void writeEnd(std::wstring& out, const Record* r)
{
    if (r->named && !r->declaration) {
        out += L"</";
        out += r->name;
        out += L'>';
    }
}

} // namespace

std::wstring XMLNode::toText() const
{
    std::wstring out;
    if (!m_pRecord)
        return out;
    struct Frame {
        const Record* record;
        std::size_t next;
    };
    std::vector<Frame> stack;
    if (writeStart(out, m_pRecord))
        stack.push_back({m_pRecord, 0});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const Record* r = frame.record;
        if (frame.next == r->order.size()) {
            writeEnd(out, r);
            stack.pop_back();
            continue;
        }
        const int entry = r->order[frame.next++];
        const std::size_t index = orderIndex(entry);
        switch (orderKind(entry)) {
        case OrderElement:
            if (writeStart(out, r->children[index]))
                stack.push_back({r->children[index], 0}); // frame is not used after this
            break;
        case OrderText:
            appendEscaped(out, r->texts[index]);
            break;
        case OrderClear: {
            const Clear& clear = r->clears[index];
            out += clear.markers->opening;
            out += clear.value;
            out += clear.markers->closing;
            break;
        }
        }
    }
    return out;
}
