// Reading XML text into an XMLNode tree.
//
// The text form the parser accepts, in our words:
// - Elements: "<" name, attributes, then ">" with content and "</" name ">", or "/>" without
//   content. End tags match without regard to letter case. An end tag that names an enclosing
//   element closes the elements in between too, and the result says so (code 1).
// - Declarations: "<?" name attributes "?>". One at the top level stays open: the rest of the
//   text becomes its content, so "<?xml ...?>" holds the root element and the texts around it.
//   A declaration inside an element ends at its ">". A "?" that ends the declaration's name,
//   its last attribute name or an unquoted value belongs to the closing "?>" and is dropped.
// - Attributes: name, name=value or name="value" / name='value'; an attribute without "=" has
//   no value.
// - Texts: everything between markup, whitespace included, so indentation survives a round
//   trip. In texts and attribute values "&" starts "&amp;", "&lt;", "&gt;", "&quot;", "&apos;"
//   (any letter case) or "&#" decimal or "&#x" hexadecimal digits and ";" naming any Unicode
//   code point; anything else after "&" is an error.
// - Clear sections, kept verbatim: "<![CDATA[" .. "]]>", "<!--" .. "-->", "<PRE>" .. "</PRE>",
//   "<Script>" .. "</Script>" (openings in exact letter case), and "<!DOCTYPE" .. ">", or
//   .. "]>" when a "<" comes before the first ">" (an internal subset).
// - A comment in an element without child elements is folded away when texts stand on both
//   sides of it: the texts join, so a value split by a comment reads as one value. Comments
//   between elements, in declarations and at the top level are kept.
//
// The parser keeps a stack of open elements instead of recursing, so nesting depth is bounded
// only by memory, and it reads each character a bounded number of times.

#include "common/xml_node.h"

#include "common/xml_record.h"

#include <algorithm>
#include <cwchar>

using namespace xml_detail;

namespace {

enum class Token { Text, Quoted, TagStart, EndTag, DeclarationStart, Close, Equals, ShortClose, Clear, End };

bool isBlank(wchar_t c) { return c == L' ' || c == L'\n' || c == L'\r' || c == L'\t'; }

class Parser {
public:
    explicit Parser(std::wstring_view text) : m_text(text) {}

    // The top record (nameless) and the result; null after a fatal problem.
    Record* run(XMLNode::ParseResult& result);

private:
    enum class AttributeState { ExpectName, AfterName, ExpectValue };

    Token next();
    Token nextInContent();
    std::wstring_view tokenValue() const { return m_text.substr(m_valueBegin, m_valueEnd - m_valueBegin); }

    bool content();
    bool insideTag();
    bool endTag();
    bool clearSection(Record* element);
    void endStartTag(Record* element, Token token);
    void complete(Record* element);
    bool addAttribute(Record* element, std::wstring_view name, const std::wstring_view* value, bool unquoted);
    bool addPendingText(Record* element);
    bool decode(std::wstring_view raw, std::size_t at, std::wstring& out);

    bool fail(XMLNode::ParseCode code, std::size_t position);
    void note(XMLNode::ParseCode code, std::size_t position);

    std::wstring_view m_text;
    std::size_t m_at = 0;
    // The last token: where it starts, its value (a quoted text without its quotes), and for a
    // clear section its kind.
    std::size_t m_tokenStart = 0;
    std::size_t m_valueBegin = 0;
    std::size_t m_valueEnd = 0;
    int m_clear = 0;

    std::vector<Record*> m_open; // m_open[0] is the nameless top node
    bool m_inTag = false;
    std::size_t m_contentStart = 0;
    AttributeState m_attributeState = AttributeState::ExpectName;
    std::wstring_view m_attributeName;
    bool m_justNamed = false;

    XMLNode::ParseCode m_code = XMLNode::Success;
    std::size_t m_position = 0;
    bool m_fatal = false;
};

Token Parser::next()
{
    while (m_at < m_text.size() && isBlank(m_text[m_at]))
        ++m_at;
    m_tokenStart = m_at;
    if (m_at == m_text.size())
        return Token::End;
    const wchar_t c = m_text[m_at];
    const wchar_t after = m_at + 1 < m_text.size() ? m_text[m_at + 1] : L'\0';
    if (c == L'<') {
        const std::wstring_view rest = m_text.substr(m_at);
        for (int k = 0; k < kClearOpenings; ++k) {
            if (rest.starts_with(kClearMarkers[k].opening)) {
                m_clear = k;
                m_at += std::wcslen(kClearMarkers[k].opening);
                return Token::Clear;
            }
        }
        m_at += after == L'/' || after == L'?' ? 2 : 1;
        return after == L'/' ? Token::EndTag : after == L'?' ? Token::DeclarationStart : Token::TagStart;
    }
    if (c == L'"' || c == L'\'') {
        const wchar_t stops[] = {c, L'<', L'\0'};
        const std::size_t end = m_text.find_first_of(stops, m_at + 1);
        if (end != std::wstring_view::npos && m_text[end] == c) {
            m_valueBegin = m_at + 1;
            m_valueEnd = end;
            m_at = end + 1;
            return Token::Quoted;
        }
    } else if (c == L'/' && after == L'>') {
        m_at += 2;
        return Token::ShortClose;
    } else if (c == L'=' || c == L'>') {
        ++m_at;
        return c == L'=' ? Token::Equals : Token::Close;
    }
    // A text runs to whitespace (taken with it) or to the markup that ends it (left for later).
    m_valueBegin = m_at;
    while (m_at < m_text.size()) {
        const wchar_t t = m_text[m_at];
        if (isBlank(t)) {
            m_valueEnd = m_at++;
            return Token::Text;
        }
        if (t == L'<' || t == L'=' || t == L'>' || (t == L'/' && m_at + 1 < m_text.size() && m_text[m_at + 1] == L'>'))
            break;
        ++m_at;
    }
    m_valueEnd = m_at;
    return Token::Text;
}

// Between tags only markup counts, and every markup token starts at a "<": the words, quotes
// and signs in between are passed over.
Token Parser::nextInContent()
{
    const std::size_t lt = m_text.find(L'<', m_at);
    m_at = lt == std::wstring_view::npos ? m_text.size() : lt;
    return next();
}

bool Parser::fail(XMLNode::ParseCode code, std::size_t position)
{
    note(code, position);
    m_fatal = true;
    return false;
}

void Parser::note(XMLNode::ParseCode code, std::size_t position)
{
    m_code = code;
    m_position = position;
}

Record* Parser::run(XMLNode::ParseResult& result)
{
    Record* top = newRecord(nullptr, 0, false);
    m_open.push_back(top);
    bool going = true;
    while (going)
        going = m_inTag ? insideTag() : content();

    if (m_fatal) {
        release(top);
        top = nullptr;
    } else if (top->children.empty()) {
        note(XMLNode::NoElement, m_text.size());
    }
    result.code = m_code;
    if (m_code != XMLNode::Success) {
        const std::wstring_view before = m_text.substr(0, m_position);
        const std::size_t lineStart = before.rfind(L'\n');
        result.line = 1 + static_cast<int>(std::count(before.begin(), before.end(), L'\n'));
        result.column = 1 + static_cast<int>(lineStart == std::wstring_view::npos ? m_position : m_position - lineStart - 1);
    }
    return top;
}

bool Parser::content()
{
    Record* element = m_open.back();
    const Token token = nextInContent();
    switch (token) {
    case Token::TagStart:
    case Token::DeclarationStart: {
        const std::size_t start = m_tokenStart;
        if (!addPendingText(element))
            return false;
        if (next() != Token::Text)
            return fail(XMLNode::TagNameMissing, start);
        const std::wstring_view name = tokenValue();
        Record* child = newRecord(name.data(), name.size(), token == Token::DeclarationStart);
        appendChild(element, child);
        m_open.push_back(child);
        m_inTag = true;
        m_attributeState = AttributeState::ExpectName;
        m_justNamed = true;
        return true;
    }
    case Token::EndTag:
        return addPendingText(element) && endTag();
    case Token::Clear:
        return addPendingText(element) && clearSection(element);
    default: // the end of the text
        if (!addPendingText(element))
            return false;
        while (m_open.size() > 1) {
            if (!m_open.back()->declaration)
                note(XMLNode::ElementNotClosed, m_text.size());
            complete(m_open.back());
            m_open.pop_back();
        }
        complete(m_open.back());
        return false;
    }
}

// Closes the open element the end tag names and every element inside it.
bool Parser::endTag()
{
    const std::size_t start = m_tokenStart;
    if (next() != Token::Text)
        return fail(XMLNode::EndTagIncomplete, start);
    const std::wstring_view name = tokenValue();
    if (next() != Token::Close)
        return fail(XMLNode::EndTagIncomplete, start);
    m_contentStart = m_at;
    while (true) {
        Record* element = m_open.back();
        if (m_open.size() == 1)
            return fail(XMLNode::EndTagUnmatched, start);
        const bool matches = element->named && XMLNode::sameName(element->name, name);
        complete(element);
        m_open.pop_back();
        if (matches)
            return true;
        note(XMLNode::ElementNotClosed, start);
    }
}

bool Parser::clearSection(Record* element)
{
    const std::size_t start = m_tokenStart;
    const ClearMarkers* markers = &kClearMarkers[m_clear];
    std::size_t end;
    if (m_clear == ClearDoctype) {
        end = m_text.find_first_of(L"<>", m_at);
        if (end != std::wstring_view::npos && m_text[end] == L'<') {
            markers = &kClearMarkers[ClearDoctypeSubset];
            end = m_text.find(markers->closing, end);
        }
    } else {
        end = m_text.find(markers->closing, m_at);
    }
    if (end == std::wstring_view::npos)
        return fail(XMLNode::ClearSectionUnclosed, start);
    element->order.push_back(orderEntry(element->clears.size(), OrderClear));
    element->clears.push_back({std::wstring(m_text.substr(m_at, end - m_at)), markers});
    m_at = end + std::wcslen(markers->closing);
    m_contentStart = m_at;
    return true;
}

bool Parser::insideTag()
{
    Record* element = m_open.back();
    const bool justNamed = m_justNamed;
    m_justNamed = false;
    const Token token = next();
    switch (m_attributeState) {
    case AttributeState::ExpectName:
        if (token == Token::Text) {
            m_attributeName = tokenValue();
            m_attributeState = AttributeState::AfterName;
            return true;
        }
        if (token == Token::Close || token == Token::ShortClose) {
            if (justNamed && element->declaration && element->name.ends_with(L'?'))
                element->name.pop_back();
            endStartTag(element, token);
            return true;
        }
        break;
    case AttributeState::AfterName:
        if (token == Token::Text) {
            if (!addAttribute(element, m_attributeName, nullptr, false))
                return false;
            m_attributeName = tokenValue();
            return true;
        }
        if (token == Token::Equals) {
            m_attributeState = AttributeState::ExpectValue;
            return true;
        }
        if (token == Token::Close || token == Token::ShortClose) {
            if (element->declaration && m_attributeName.ends_with(L'?'))
                m_attributeName.remove_suffix(1);
            if (!m_attributeName.empty())
                addAttribute(element, m_attributeName, nullptr, false);
            m_attributeState = AttributeState::ExpectName;
            endStartTag(element, token);
            return true;
        }
        break;
    case AttributeState::ExpectValue:
        if (token == Token::Text || token == Token::Quoted) {
            const std::wstring_view value = tokenValue();
            m_attributeState = AttributeState::ExpectName;
            return addAttribute(element, m_attributeName, &value, token == Token::Text);
        }
        break;
    }
    return fail(XMLNode::UnexpectedToken, m_tokenStart);
}

// After "/>" the element is complete. After ">" it takes content, except a declaration inside
// an element, which is complete.
void Parser::endStartTag(Record* element, Token token)
{
    m_inTag = false;
    m_contentStart = m_at;
    if (token == Token::ShortClose || (element->declaration && m_open.size() > 2)) {
        complete(element);
        m_open.pop_back();
    }
}

bool Parser::addAttribute(Record* element, std::wstring_view name, const std::wstring_view* value, bool unquoted)
{
    Attribute attribute{std::wstring(name), std::wstring(), value != nullptr};
    if (value) {
        std::wstring_view raw = *value;
        if (unquoted && element->declaration && raw.ends_with(L'?'))
            raw.remove_suffix(1);
        if (!decode(raw, static_cast<std::size_t>(raw.data() - m_text.data()), attribute.value))
            return false;
    }
    element->attributes.push_back(std::move(attribute));
    return true;
}

bool Parser::addPendingText(Record* element)
{
    if (m_tokenStart <= m_contentStart)
        return true;
    std::wstring text;
    if (!decode(m_text.substr(m_contentStart, m_tokenStart - m_contentStart), m_contentStart, text))
        return false;
    appendText(element, std::move(text));
    return true;
}

// Decodes the character references of a text that starts at the given place of the whole text.
bool Parser::decode(std::wstring_view raw, std::size_t at, std::wstring& out)
{
    static const struct {
        const wchar_t* name;
        wchar_t character;
    } kNamed[] = {{L"&amp;", L'&'}, {L"&lt;", L'<'}, {L"&gt;", L'>'}, {L"&quot;", L'"'}, {L"&apos;", L'\''}};

    std::size_t amp = raw.find(L'&');
    if (amp == std::wstring_view::npos) {
        out.assign(raw);
        return true;
    }
    out.reserve(raw.size());
    std::size_t done = 0;
    while (amp != std::wstring_view::npos) {
        out.append(raw.substr(done, amp - done));
        const std::wstring_view rest = raw.substr(amp);
        std::size_t used = 0;
        for (const auto& named : kNamed) {
            const std::size_t length = std::wcslen(named.name);
            if (rest.size() >= length && XMLNode::sameName(rest.substr(0, length), named.name)) {
                out.push_back(named.character);
                used = length;
                break;
            }
        }
        if (used == 0 && rest.size() > 2 && rest[1] == L'#') {
            const bool hex = rest[2] == L'x' || rest[2] == L'X';
            std::size_t i = hex ? 3 : 2;
            const std::size_t digitsStart = i;
            char32_t value = 0;
            for (; i < rest.size(); ++i) {
                const wchar_t c = rest[i];
                int digit;
                if (c >= L'0' && c <= L'9')
                    digit = c - L'0';
                else if (hex && c >= L'a' && c <= L'f')
                    digit = c - L'a' + 10;
                else if (hex && c >= L'A' && c <= L'F')
                    digit = c - L'A' + 10;
                else
                    break;
                value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
                if (value > 0x10FFFF)
                    value = 0x110000; // too large for a code point, and kept from overflowing
            }
            if (i > digitsStart && i < rest.size() && rest[i] == L';' && value <= 0x10FFFF) {
                out.push_back(static_cast<wchar_t>(value));
                used = i + 1;
            }
        }
        if (used == 0)
            return fail(XMLNode::BadReference, at + amp);
        done = amp + used;
        amp = raw.find(L'&', done);
    }
    out.append(raw.substr(done));
    return true;
}

// A value split by comments reads as one text: in an element without child elements, a text
// that follows a text and a comment joins the first text and the comment goes. The top level
// (the nameless node, or a declaration that holds the rest of the document) is no value.
void Parser::complete(Record* element)
{
    if (!element->named || element->declaration || !element->children.empty() || element->clears.empty() ||
        element->texts.size() < 2)
        return;
    std::vector<int> order;
    std::vector<std::wstring> texts;
    std::vector<Clear> clears;
    for (const int entry : element->order) {
        const std::size_t index = orderIndex(entry);
        if (orderKind(entry) == OrderClear) {
            order.push_back(orderEntry(clears.size(), OrderClear));
            clears.push_back(std::move(element->clears[index]));
            continue;
        }
        const std::size_t n = order.size();
        if (n >= 2 && orderKind(order[n - 1]) == OrderClear && orderKind(order[n - 2]) == OrderText &&
            clears.back().markers == &kClearMarkers[ClearComment]) {
            clears.pop_back();
            order.pop_back();
            texts.back() += element->texts[index];
            continue;
        }
        order.push_back(orderEntry(texts.size(), OrderText));
        texts.push_back(std::move(element->texts[index]));
    }
    element->order.swap(order);
    element->texts.swap(texts);
    element->clears.swap(clears);
}

} // namespace

XMLNode XMLNode::parse(std::wstring_view text, ParseResult* result)
{
    ParseResult local;
    Parser parser(text);
    Record* top = parser.run(result ? *result : local);
    if (!top)
        return XMLNode();
    XMLNode node;
    if (top->order.size() == 1 && orderKind(top->order[0]) == OrderElement) {
        // The only element stands for the text; it takes over the top node's reference.
        Record* only = top->children[0];
        top->children.clear();
        only->parent = nullptr;
        release(top);
        top = only;
    }
    node.m_pRecord = top;
    return node;
}
