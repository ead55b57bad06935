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
//   character (not zero, not a surrogate); anything else after "&" is an error.
// - Clear sections, kept verbatim: "<![CDATA[" .. "]]>", "<!--" .. "-->", "<PRE>" .. "</PRE>",
//   "<Script>" .. "</Script>" (openings in exact letter case), and "<!DOCTYPE" .. ">", or
//   .. "]>" when a "<" comes before the first ">" (an internal subset).
// - A comment in an element without child elements is folded away when texts stand on both
//   sides of it: the texts join, so a value split by a comment reads as one value. Comments
//   between elements, in declarations and at the top level are kept.
//
// The parser keeps a stack of open elements instead of recursing, so nesting depth is bounded
// only by memory, and it reads each character a bounded number of times. The items of the open
// elements gather on scratch stacks (an element's items lie above those of its ancestors) and
// move into the arena, at their exact length, when the element is complete.

#include "common/xml_node.h"

#include "common/xml_record.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cwchar>
#include <new>
#include <type_traits>

using namespace xml_detail;

namespace {

enum class Token { Text, Quoted, TagStart, EndTag, DeclarationStart, Close, Equals, ShortClose, Clear, End };

bool isBlank(wchar_t c) { return c == L' ' || c == L'\n' || c == L'\r' || c == L'\t'; }

// The characters that can end a word inside a tag: whitespace, "<", "=", ">" and "/" (which ends
// it only before ">").
constexpr auto kWordStop = [] {
    std::array<bool, 128> stop{};
    for (const char c : {' ', '\n', '\r', '\t', '/', '<', '=', '>'})
        stop[static_cast<std::size_t>(c)] = true;
    return stop;
}();
bool isWordStop(wchar_t c)
{
    return static_cast<std::make_unsigned_t<wchar_t>>(c) < 128 && kWordStop[static_cast<std::size_t>(c)];
}

// XMLNode::sameName, with the common case of an end tag that repeats its start tag's name
// exactly decided here without a call.
bool sameTagName(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return XMLNode::sameName(a.substr(i), b.substr(i));
    return true;
}

// Equal names and indentation texts recur all through a document; one copy of each serves.
class TextCache {
public:
    explicit TextCache(Arena* arena) : m_arena(arena) {}

    Text get(std::wstring_view text)
    {
        // Length and three characters tell the recurring texts apart well enough; a collision
        // costs only a copy.
        std::size_t hash = text.size() * 0x9E3779B97F4A7C15u;
        if (!text.empty())
            hash ^= static_cast<std::size_t>(text.front()) ^ static_cast<std::size_t>(text[text.size() / 2]) << 21 ^
                    static_cast<std::size_t>(text.back()) << 42;
        hash ^= hash >> 29;
        Text& slot = m_slots[hash & (kSlots - 1)];
        if (!slot.data || !same(slot, text))
            slot = copyText(text, m_arena);
        return slot;
    }

private:
    // The texts are short: a loop here is cheaper than a call to the library.
    static bool same(const Text& slot, std::wstring_view text)
    {
        if (slot.length != text.size())
            return false;
        for (std::size_t i = 0; i < text.size(); ++i)
            if (slot.data[i] != text[i])
                return false;
        return true;
    }

    static constexpr std::size_t kSlots = 512;
    Arena* m_arena;
    Text m_slots[kSlots];
};

class Parser {
public:
    explicit Parser(std::wstring_view text);

    // The top record (nameless) and the result; null after a fatal problem.
    Record* run(XMLNode::ParseResult& result);

private:
    enum class AttributeState { ExpectName, AfterName, ExpectValue };

    // An open element and where its items start on the scratch stacks.
    struct Frame {
        Record* record;
        std::size_t children;
        std::size_t texts;
        std::size_t clears;
        std::size_t attributes;
        std::size_t order;
    };

    Token next();
    Token word(std::size_t at);
    Token nextInContent();
    std::wstring_view tokenValue() const { return m_text.substr(m_valueBegin, m_valueEnd - m_valueBegin); }

    bool content();
    bool insideTag();
    bool endTag();
    bool clearSection();
    void open(std::wstring_view name, bool declaration);
    void endStartTag(Token token);
    void complete();
    void foldComments(const Frame& frame);
    bool addAttribute(std::wstring_view name, const std::wstring_view* value, bool unquoted);
    bool addPendingText();
    bool decode(std::wstring_view raw, std::size_t at, Text& out);

    bool fail(XMLNode::ParseCode code, std::size_t position);
    void note(XMLNode::ParseCode code, std::size_t position);

    std::wstring_view m_text;
    Arena* m_arena;
    TextCache m_cache;
    std::size_t m_at = 0;
    // The last token: where it starts, its value (a quoted text without its quotes), and for a
    // clear section its kind.
    std::size_t m_tokenStart = 0;
    std::size_t m_valueBegin = 0;
    std::size_t m_valueEnd = 0;
    int m_clear = 0;

    std::vector<Frame> m_open; // m_open[0] is the nameless top node
    std::vector<Record*> m_children;
    std::vector<Text> m_texts;
    std::vector<Clear> m_clears;
    std::vector<Attribute> m_attributes;
    std::vector<int> m_order;

    bool m_inTag = false;
    std::size_t m_contentStart = 0;
    AttributeState m_attributeState = AttributeState::ExpectName;
    std::wstring_view m_attributeName;
    bool m_justNamed = false;

    XMLNode::ParseCode m_code = XMLNode::Success;
    std::size_t m_position = 0;
    bool m_fatal = false;
    bool m_endReached = false; // the fatal problem is that the text ended

};

// Records and texts take roughly twelve bytes of arena per character of a settings document.
Parser::Parser(std::wstring_view text)
    : m_text(text), m_arena(new Arena(std::clamp<std::size_t>(text.size() * 12, 4096, 1u << 20))), m_cache(m_arena)
{
}

// Inlined into its callers, as addPendingText is: the calls of the token loop cost a tenth of
// a parse.
[[gnu::always_inline]] inline Token Parser::next()
{
    // The place is kept in a local and stored once at the end: the compiler cannot keep a member
    // in a register across the loads of the text.
    const wchar_t* const text = m_text.data();
    const std::size_t size = m_text.size();
    std::size_t at = m_at;
    while (at < size && isBlank(text[at]))
        ++at;
    m_tokenStart = at;
    if (at == size) {
        m_at = at;
        return Token::End;
    }
    const wchar_t c = text[at];
    const wchar_t after = at + 1 < size ? text[at + 1] : L'\0';
    if (c == L'<') {
        // Every clear section opens with "<!", "<P" or "<S".
        if (after == L'!' || after == L'P' || after == L'S') {
            const std::wstring_view rest = m_text.substr(at);
            for (int k = 0; k < kClearOpenings; ++k) {
                if (rest.starts_with(kClearMarkers[k].opening)) {
                    m_clear = k;
                    m_at = at + std::wcslen(kClearMarkers[k].opening);
                    return Token::Clear;
                }
            }
        }
        m_at = at + (after == L'/' || after == L'?' ? 2 : 1);
        return after == L'/' ? Token::EndTag : after == L'?' ? Token::DeclarationStart : Token::TagStart;
    }
    if (c == L'"' || c == L'\'') {
        // Values are short: a plain loop beats a search call per character.
        std::size_t end = at + 1;
        while (end < size && text[end] != c && text[end] != L'<')
            ++end;
        if (end < size && text[end] == c) {
            m_valueBegin = at + 1;
            m_valueEnd = end;
            m_at = end + 1;
            return Token::Quoted;
        }
    } else if (c == L'/' && after == L'>') {
        m_at = at + 2;
        return Token::ShortClose;
    } else if (c == L'=' || c == L'>') {
        m_at = at + 1;
        return c == L'=' ? Token::Equals : Token::Close;
    }
    return word(at);
}

// A text runs to whitespace (taken with it) or to the markup that ends it (left for later).
[[gnu::always_inline]] inline Token Parser::word(std::size_t at)
{
    const wchar_t* const text = m_text.data();
    const std::size_t size = m_text.size();
    m_valueBegin = at;
    while (at < size) {
        const wchar_t t = text[at];
        if (!isWordStop(t)) {
            ++at;
            continue;
        }
        if (isBlank(t)) {
            m_valueEnd = at;
            m_at = at + 1;
            return Token::Text;
        }
        if (t != L'/' || (at + 1 < size && text[at + 1] == L'>'))
            break;
        ++at;
    }
    m_valueEnd = at;
    m_at = at;
    return Token::Text;
}

// Between tags only markup counts, and every markup token starts at a "<": the words, quotes
// and signs in between are passed over.
Token Parser::nextInContent()
{
    // Most texts between tags are short (indentation, a value): look at a few characters before
    // handing the search to the library.
    const std::size_t near = std::min(m_at + 16, m_text.size());
    std::size_t at = m_at;
    while (at < near && m_text[at] != L'<')
        ++at;
    if (at == near && at < m_text.size()) {
        const std::size_t lt = m_text.find(L'<', at);
        at = lt == std::wstring_view::npos ? m_text.size() : lt;
    }
    m_at = at;
    return next();
}

bool Parser::fail(XMLNode::ParseCode code, std::size_t position)
{
    note(code, position);
    m_fatal = true;
    // The token that failed is the end of the text, or a clear section ran to it.
    m_endReached = m_tokenStart >= m_text.size() || code == XMLNode::ClearSectionUnclosed;
    return false;
}

void Parser::note(XMLNode::ParseCode code, std::size_t position)
{
    m_code = code;
    m_position = position;
}

Record* Parser::run(XMLNode::ParseResult& result)
{
    Record* top = nullptr;
    try {
        top = newRecord(m_arena, Text(), false);
        m_open.push_back({top, 0, 0, 0, 0, 0});
        bool going = true;
        while (going)
            going = m_inTag ? insideTag() : content();
    } catch (const std::bad_alloc&) {
        fail(XMLNode::OutOfMemory, std::min(m_at, m_text.size()));
    }

    if (m_fatal) {
        // Nothing outside holds a record yet, and all of them are in the arena.
        delete m_arena;
        top = nullptr;
    } else if (top->children.empty()) {
        note(XMLNode::NoElement, m_text.size());
    }
    result = {m_code, 0, 0, false};
    if (m_code != XMLNode::Success) {
        const std::wstring_view before = m_text.substr(0, m_position);
        const std::size_t lineStart = before.rfind(L'\n');
        result.line = 1 + static_cast<int>(std::count(before.begin(), before.end(), L'\n'));
        result.column = 1 + static_cast<int>(lineStart == std::wstring_view::npos ? m_position : m_position - lineStart - 1);
        result.cutShort = m_code != XMLNode::OutOfMemory &&
                          (m_fatal ? m_endReached : m_code == XMLNode::ElementNotClosed && m_position == m_text.size());
    }
    return top;
}

bool Parser::content()
{
    const Token token = nextInContent();
    switch (token) {
    case Token::TagStart:
    case Token::DeclarationStart: {
        const std::size_t start = m_tokenStart;
        if (!addPendingText())
            return false;
        // A name that starts with a letter right after the "<", as nearly all do, is read as a
        // word at once.
        const wchar_t first = m_at < m_text.size() ? m_text[m_at] : L'\0';
        if ((first | 0x20) >= L'a' && (first | 0x20) <= L'z') {
            m_tokenStart = m_at;
            word(m_at);
        } else if (next() != Token::Text) {
            return fail(XMLNode::TagNameMissing, start);
        }
        open(tokenValue(), token == Token::DeclarationStart);
        return true;
    }
    case Token::EndTag:
        return addPendingText() && endTag();
    case Token::Clear:
        return addPendingText() && clearSection();
    default: // the end of the text
        if (!addPendingText())
            return false;
        while (m_open.size() > 1) {
            if (!m_open.back().record->declaration)
                note(XMLNode::ElementNotClosed, m_text.size());
            complete();
        }
        complete();
        return false;
    }
}

void Parser::open(std::wstring_view name, bool declaration)
{
    Record* child = newRecord(m_arena, m_cache.get(name), declaration);
    child->parent = m_open.back().record;
    m_order.push_back(orderEntry(m_children.size() - m_open.back().children, OrderElement));
    m_children.push_back(child);
    m_open.push_back({child, m_children.size(), m_texts.size(), m_clears.size(), m_attributes.size(), m_order.size()});
    m_inTag = true;
    m_attributeState = AttributeState::ExpectName;
    m_justNamed = true;
}

// Closes the open element the end tag names and every element inside it.
bool Parser::endTag()
{
    const std::size_t start = m_tokenStart;
    // Most end tags repeat the innermost element's name exactly and close at once: that is
    // decided here without the tokens. A name ending in "/" would end its own word there.
    if (m_open.size() > 1) {
        const std::wstring_view name = m_open.back().record->name.view();
        const std::size_t end = m_at + name.size();
        if (!name.empty() && name.back() != L'/' && end < m_text.size() && m_text[end] == L'>' &&
            std::wmemcmp(m_text.data() + m_at, name.data(), name.size()) == 0) {
            m_at = end + 1;
            m_contentStart = m_at;
            complete();
            return true;
        }
    }
    if (next() != Token::Text)
        return fail(XMLNode::EndTagIncomplete, start);
    const std::wstring_view name = tokenValue();
    if (next() != Token::Close)
        return fail(XMLNode::EndTagIncomplete, start);
    m_contentStart = m_at;
    while (true) {
        const Record* element = m_open.back().record;
        if (m_open.size() == 1)
            return fail(XMLNode::EndTagUnmatched, start);
        const bool matches = element->name.data && sameTagName(element->name.view(), name);
        complete();
        if (matches)
            return true;
        note(XMLNode::ElementNotClosed, start);
    }
}

bool Parser::clearSection()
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
    m_order.push_back(orderEntry(m_clears.size() - m_open.back().clears, OrderClear));
    m_clears.push_back({copyText(m_text.substr(m_at, end - m_at), m_arena), markers});
    m_at = end + std::wcslen(markers->closing);
    m_contentStart = m_at;
    return true;
}

bool Parser::insideTag()
{
    Record* element = m_open.back().record;
    const bool justNamed = m_justNamed;
    m_justNamed = false;
    const Token token = next();
    switch (m_attributeState) {
    case AttributeState::ExpectName:
        if (token == Token::Text) {
            m_attributeName = tokenValue();
            // Most attributes read name="value": taken at once instead of token by token.
            const wchar_t* const text = m_text.data();
            const std::size_t size = m_text.size();
            if (m_at + 1 < size && text[m_at] == L'=' && (text[m_at + 1] == L'"' || text[m_at + 1] == L'\'')) {
                const wchar_t quote = text[m_at + 1];
                std::size_t end = m_at + 2;
                while (end < size && text[end] != quote && text[end] != L'<')
                    ++end;
                if (end < size && text[end] == quote) {
                    const std::wstring_view value = m_text.substr(m_at + 2, end - m_at - 2);
                    m_at = end + 1;
                    return addAttribute(m_attributeName, &value, false);
                }
            }
            m_attributeState = AttributeState::AfterName;
            return true;
        }
        if (token == Token::Close || token == Token::ShortClose) {
            if (justNamed && element->declaration && element->name.view().ends_with(L'?'))
                element->name = m_cache.get(element->name.view().substr(0, element->name.length - 1));
            endStartTag(token);
            return true;
        }
        break;
    case AttributeState::AfterName:
        if (token == Token::Text) {
            addAttribute(m_attributeName, nullptr, false);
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
                addAttribute(m_attributeName, nullptr, false);
            m_attributeState = AttributeState::ExpectName;
            endStartTag(token);
            return true;
        }
        break;
    case AttributeState::ExpectValue:
        if (token == Token::Text || token == Token::Quoted) {
            const std::wstring_view value = tokenValue();
            m_attributeState = AttributeState::ExpectName;
            return addAttribute(m_attributeName, &value, token == Token::Text);
        }
        break;
    }
    return fail(XMLNode::UnexpectedToken, m_tokenStart);
}

// After "/>" the element is complete. After ">" it takes content, except a declaration inside
// an element, which is complete.
void Parser::endStartTag(Token token)
{
    m_inTag = false;
    m_contentStart = m_at;
    if (token == Token::ShortClose || (m_open.back().record->declaration && m_open.size() > 2))
        complete();
}

bool Parser::addAttribute(std::wstring_view name, const std::wstring_view* value, bool unquoted)
{
    Attribute attribute{m_cache.get(name), Text()};
    if (value) {
        std::wstring_view raw = *value;
        if (unquoted && m_open.back().record->declaration && raw.ends_with(L'?'))
            raw.remove_suffix(1);
        if (!decode(raw, static_cast<std::size_t>(raw.data() - m_text.data()), attribute.value))
            return false;
    }
    m_attributes.push_back(attribute);
    return true;
}

[[gnu::always_inline]] inline bool Parser::addPendingText()
{
    if (m_tokenStart <= m_contentStart)
        return true;
    Text text;
    if (!decode(m_text.substr(m_contentStart, m_tokenStart - m_contentStart), m_contentStart, text))
        return false;
    m_order.push_back(orderEntry(m_texts.size() - m_open.back().texts, OrderText));
    m_texts.push_back(text);
    return true;
}

// Decodes the character references of a text that starts at the given place of the whole text.
bool Parser::decode(std::wstring_view raw, std::size_t at, Text& out)
{
    static const struct {
        std::wstring_view name;
        wchar_t character;
    } kNamed[] = {{L"&amp;", L'&'}, {L"&lt;", L'<'}, {L"&gt;", L'>'}, {L"&quot;", L'"'}, {L"&apos;", L'\''}};

    // Short texts (indentation, most values): whitespace is looked for first, as a text of only
    // whitespace recurs and is shared. Any other is copied on the way to its first "&", with no
    // second look and no call. Long texts leave both to the library.
    std::size_t amp = 0;
    std::size_t done = 0; // how much of the raw text is decoded
    wchar_t* data;
    if (raw.size() <= 64) {
        std::size_t i = 0;
        while (i < raw.size() && isBlank(raw[i]))
            ++i;
        if (i == raw.size()) {
            out = m_cache.get(raw);
            return true;
        }
        data = m_arena->allocateArray<wchar_t>(raw.size() + 1);
        for (; amp < raw.size() && raw[amp] != L'&'; ++amp)
            data[amp] = raw[amp];
        if (amp == raw.size()) {
            data[amp] = L'\0';
            out = {data, amp};
            return true;
        }
        done = amp;
    } else {
        amp = raw.find(L'&');
        if (amp == std::wstring_view::npos) {
            out = copyText(raw, m_arena);
            return true;
        }
        data = m_arena->allocateArray<wchar_t>(raw.size() + 1);
    }
    // The decoded text is never longer than the raw one.
    wchar_t* to = data + done;
    while (amp != std::wstring_view::npos) {
        to = std::copy(raw.begin() + static_cast<std::ptrdiff_t>(done), raw.begin() + static_cast<std::ptrdiff_t>(amp), to);
        const std::wstring_view rest = raw.substr(amp);
        std::size_t used = 0;
        for (const auto& named : kNamed) {
            const std::size_t length = named.name.size();
            if (rest.size() >= length && XMLNode::sameName(rest.substr(0, length), named.name)) {
                *to++ = named.character;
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
            // Only characters: zero would cut the text short wherever it is read as a C string, and
            // a lone surrogate cannot be saved as UTF-8.
            const bool character = value != 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
            if (i > digitsStart && i < rest.size() && rest[i] == L';' && character) {
                *to++ = static_cast<wchar_t>(value);
                used = i + 1;
            }
        }
        if (used == 0)
            return fail(XMLNode::BadReference, at + amp);
        done = amp + used;
        amp = raw.find(L'&', done);
    }
    to = std::copy(raw.begin() + static_cast<std::ptrdiff_t>(done), raw.end(), to);
    *to = L'\0';
    out = {data, static_cast<std::size_t>(to - data)};
    return true;
}

// Moves the innermost open element's items from the scratch stacks into the arena, all of its
// arrays in one piece: one request of the arena per element instead of one per array.
void Parser::complete()
{
    const Frame frame = m_open.back();
    m_open.pop_back();
    foldComments(frame);
    Record* r = frame.record;
    const std::size_t children = m_children.size() - frame.children;
    const std::size_t texts = m_texts.size() - frame.texts;
    const std::size_t clears = m_clears.size() - frame.clears;
    const std::size_t attributes = m_attributes.size() - frame.attributes;
    const std::size_t order = m_order.size() - frame.order;
    // Every array but the order holds items aligned as pointers; the order goes last.
    static_assert(alignof(Record*) == alignof(Text) && alignof(Text) == alignof(Clear) &&
                  alignof(Clear) == alignof(Attribute) && alignof(int) <= alignof(Text));
    const std::size_t bytes = children * sizeof(Record*) + texts * sizeof(Text) + clears * sizeof(Clear) +
                              attributes * sizeof(Attribute) + order * sizeof(int);
    if (bytes == 0)
        return;
    char* at = static_cast<char*>(m_arena->allocate(bytes, alignof(Text)));
    const auto place = [&at]<class T>(Items<T>& items, const std::vector<T>& from, std::size_t start, std::size_t n) {
        if (n == 0)
            return;
        items.data = reinterpret_cast<T*>(at);
        items.size = items.capacity = static_cast<std::uint32_t>(n);
        // Most elements hold one or two items of a kind: copies of a known size are inlined, where
        // a call to memcpy would cost more than the copy.
        switch (n) {
        case 1: std::memcpy(at, from.data() + start, sizeof(T)); break;
        case 2: std::memcpy(at, from.data() + start, 2 * sizeof(T)); break;
        default: std::memcpy(at, from.data() + start, n * sizeof(T)); break;
        }
        at += n * sizeof(T);
    };
    place(r->children, m_children, frame.children, children);
    place(r->texts, m_texts, frame.texts, texts);
    place(r->clears, m_clears, frame.clears, clears);
    place(r->attributes, m_attributes, frame.attributes, attributes);
    place(r->order, m_order, frame.order, order);
    m_children.resize(frame.children);
    m_texts.resize(frame.texts);
    m_clears.resize(frame.clears);
    m_attributes.resize(frame.attributes);
    m_order.resize(frame.order);
}

// A value split by comments reads as one text: in an element without child elements, a text
// that follows a text and a comment joins the first text and the comment goes. The top level
// (the nameless node, or a declaration that holds the rest of the document) is no value.
void Parser::foldComments(const Frame& frame)
{
    const Record* r = frame.record;
    if (!r->name.data || r->declaration || m_children.size() > frame.children || m_clears.size() == frame.clears ||
        m_texts.size() - frame.texts < 2)
        return;
    // The pieces of one joined text are gathered and copied once, when the run of comments ends:
    // joining at every comment would copy the text joined so far again each time.
    std::vector<Text> pieces;
    std::size_t joinedAt = 0;
    const auto join = [&] {
        if (pieces.size() > 1) {
            std::size_t length = 0;
            for (const Text& piece : pieces)
                length += piece.length;
            wchar_t* data = m_arena->allocateArray<wchar_t>(length + 1);
            wchar_t* to = data;
            for (const Text& piece : pieces)
                to = std::copy(piece.data, piece.data + piece.length, to);
            *to = L'\0';
            m_texts[joinedAt] = {data, length};
        }
        pieces.clear();
    };
    std::size_t order = frame.order;
    std::size_t texts = frame.texts;
    std::size_t clears = frame.clears;
    for (std::size_t i = frame.order; i < m_order.size(); ++i) {
        const std::size_t index = orderIndex(m_order[i]);
        if (orderKind(m_order[i]) == OrderClear) {
            m_clears[clears] = m_clears[frame.clears + index];
            m_order[order++] = orderEntry(clears++ - frame.clears, OrderClear);
            continue;
        }
        const Text text = m_texts[frame.texts + index];
        if (order - frame.order >= 2 && orderKind(m_order[order - 1]) == OrderClear &&
            orderKind(m_order[order - 2]) == OrderText && m_clears[clears - 1].markers == &kClearMarkers[ClearComment]) {
            --clears;
            --order;
            pieces.push_back(text);
            continue;
        }
        join();
        joinedAt = texts;
        pieces.push_back(text);
        m_texts[texts] = text;
        m_order[order++] = orderEntry(texts++ - frame.texts, OrderText);
    }
    join();
    m_order.resize(order);
    m_texts.resize(texts);
    m_clears.resize(clears);
}

} // namespace

XMLNode XMLNode::parse(std::wstring_view text, ParseResult* result)
{
    ParseResult local;
    ParseResult& outcome = result ? *result : local;
    Record* top = nullptr;
    try {
        Parser parser(text);
        top = parser.run(outcome);
    } catch (const std::bad_alloc&) {
        // Not even the parser's first memory was there.
        outcome = {OutOfMemory, 1, 1};
    }
    if (!top)
        return XMLNode();
    XMLNode node;
    if (top->order.size == 1 && orderKind(top->order[0]) == OrderElement) {
        // The only element stands for the text; it takes over the top node's reference.
        Record* only = top->children[0];
        top->children = {};
        only->parent = nullptr;
        release(top);
        top = only;
    }
    node.m_pRecord = top;
    ++top->arena->handles;
    return node;
}
