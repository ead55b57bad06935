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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The scans of texts, names and values look at eight characters at once where the processor has
// 128-bit vectors (every x86-64 has): the end of a short run then costs no mispredicted branch
// per character, which one character at a time it does. The last few characters of the text,
// and every character elsewhere, are looked at one by one.
#if defined(__SSE2__) && WCHAR_MAX > 0xFFFF
#define XML_PARSE_BLOCKS 1
constexpr std::size_t kBlock = 8;

// Eight characters of the text, narrowed to 16 bits with saturation, which keeps every character
// below 32768 as it is and makes no other one equal to the signs looked for. A mask has two bits
// for each character, character i at bits 2i and 2i + 1.
class Block {
public:
    static constexpr unsigned kAll = 0xFFFF;

    explicit Block(const wchar_t* at)
        : m_chars(_mm_packs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)),
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 4))))
    {
    }
    // The place of the first character in a mask that is not empty.
    static std::size_t first(unsigned mask) { return static_cast<std::size_t>(__builtin_ctz(mask)) / 2; }

    // Signs below 128 only.
    unsigned equal(wchar_t c) const { return mask(is(c)); }
    unsigned blank() const { return mask(_mm_or_si128(_mm_or_si128(is(' '), is('\n')), _mm_or_si128(is('\t'), is('\r')))); }
    // The word stops, and any character below "!" (control characters, and the negative values a
    // wide text may hold), which the caller checks one by one.
    unsigned maybeWordStop() const
    {
        const __m128i signs = _mm_or_si128(_mm_or_si128(is('/'), is('<')), _mm_or_si128(is('='), is('>')));
        return mask(_mm_or_si128(signs, _mm_cmplt_epi16(m_chars, _mm_set1_epi16('!'))));
    }

private:
    static unsigned mask(__m128i v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }
    __m128i is(wchar_t c) const { return _mm_cmpeq_epi16(m_chars, _mm_set1_epi16(static_cast<short>(c))); }

    __m128i m_chars;
};
#endif

// A run of text up to the first of two stop characters (or the end of the text), and what the
// decoding of its references needs to know of it.
struct Run {
    std::size_t end;
    bool blankOnly; // only whitespace (or nothing)
    bool plain;     // no "&": nothing to decode
};

Run scanRun(const wchar_t* text, std::size_t at, std::size_t size, wchar_t stop, wchar_t otherStop)
{
    unsigned other = 0;
    unsigned amp = 0;
#ifdef XML_PARSE_BLOCKS
    for (; at + kBlock <= size; at += kBlock) {
        const Block block(text + at);
        const unsigned stops = block.equal(stop) | block.equal(otherStop);
        // The characters before the first stop count.
        const unsigned before = stops ? (stops & (0u - stops)) - 1 : Block::kAll;
        other |= ~block.blank() & before;
        amp |= block.equal(L'&') & before;
        if (stops)
            return {at + Block::first(stops), other == 0, amp == 0};
    }
#endif
    for (; at < size && text[at] != stop && text[at] != otherStop; ++at) {
        other |= !isBlank(text[at]);
        amp |= text[at] == L'&';
    }
    return {at, other == 0, amp == 0};
}

// The first word stop from the place on, or the end of the text.
std::size_t findWordStop(const wchar_t* text, std::size_t at, std::size_t size)
{
#ifdef XML_PARSE_BLOCKS
    for (; at + kBlock <= size; at += kBlock) {
        for (unsigned maybe = Block(text + at).maybeWordStop(); maybe;) {
            const std::size_t i = Block::first(maybe);
            if (isWordStop(text[at + i]))
                return at + i;
            maybe &= ~(3u << 2 * i);
        }
    }
#endif
    while (at < size && !isWordStop(text[at]))
        ++at;
    return at;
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
    Record* addChild(std::wstring_view name, bool declaration);
    void open(std::wstring_view name, bool declaration);
    bool leaf(std::wstring_view name);
    void endStartTag(Token token);
    void complete();
    void foldComments(const Frame& frame);
    bool addAttribute(std::wstring_view name, const std::wstring_view* value, const Run* quoted);
    bool addPendingText();
    Text decode(std::wstring_view raw, std::size_t at, const Run& run);
    Text decodeReferences(std::wstring_view raw, std::size_t at);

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
    Run m_valueRun{};
    int m_clear = 0;
    // The text between tags that the last token in content ends.
    Run m_textRun{};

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
        const Run run = scanRun(text, at + 1, size, c, L'<');
        if (run.end < size && text[run.end] == c) {
            m_valueBegin = at + 1;
            m_valueEnd = run.end;
            m_valueRun = run;
            m_at = run.end + 1;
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
    while ((at = findWordStop(text, at, size)) < size) {
        const wchar_t t = text[at];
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
// and signs in between are passed over, and what the text's decoding needs is noted on the way.
Token Parser::nextInContent()
{
    m_textRun = scanRun(m_text.data(), m_at, m_text.size(), L'<', L'<');
    m_at = m_textRun.end;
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
            if (token == Token::TagStart && m_valueEnd == m_at && leaf(tokenValue()))
                return !m_fatal;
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

Record* Parser::addChild(std::wstring_view name, bool declaration)
{
    Record* child = newRecord(m_arena, m_cache.get(name), declaration);
    child->parent = m_open.back().record;
    m_order.push_back(orderEntry(m_children.size() - m_open.back().children, OrderElement));
    m_children.push_back(child);
    return child;
}

void Parser::open(std::wstring_view name, bool declaration)
{
    Record* child = addChild(name, declaration);
    m_open.push_back({child, m_children.size(), m_texts.size(), m_clears.size(), m_attributes.size(), m_order.size()});
    m_inTag = true;
    m_attributeState = AttributeState::ExpectName;
    m_justNamed = true;
}

// An element without attributes that holds one text or nothing and whose end tag repeats its
// name exactly ("<speed>12.5</speed>", "<empty/>"), as most of a settings document's are, is
// made at once, after its name, without an open frame and the scratch stacks; false, with nothing
// done, for any other. A text that does not decode fails the parse here, as it would later.
bool Parser::leaf(std::wstring_view name)
{
    const wchar_t* const text = m_text.data();
    const std::size_t size = m_text.size();
    const std::size_t at = m_at;
    if (at + 1 < size && text[at] == L'/' && text[at + 1] == L'>') {
        addChild(name, false);
        m_at = m_contentStart = at + 2;
        return true;
    }
    if (at >= size || text[at] != L'>')
        return false;
    const Run run = scanRun(text, at + 1, size, L'<', L'<');
    const std::size_t close = run.end + 2 + name.size();
    if (close >= size || text[run.end + 1] != L'/' || text[close] != L'>' ||
        std::wmemcmp(text + run.end + 2, name.data(), name.size()) != 0)
        return false;
    Text value;
    if (run.end > at + 1) {
        m_tokenStart = run.end;
        value = decode(m_text.substr(at + 1, run.end - at - 1), at + 1, run);
        if (!value.data)
            return true;
    }
    Record* child = addChild(name, false);
    if (value.data) {
        char* items = static_cast<char*>(m_arena->allocate(sizeof(Text) + sizeof(int), alignof(Text)));
        child->texts = {reinterpret_cast<Text*>(items), 1, 1};
        child->texts[0] = value;
        child->order = {reinterpret_cast<int*>(items + sizeof(Text)), 1, 1};
        child->order[0] = orderEntry(0, OrderText);
    }
    m_at = m_contentStart = close + 1;
    return true;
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
                const Run run = scanRun(text, m_at + 2, size, quote, L'<');
                if (run.end < size && text[run.end] == quote) {
                    const std::wstring_view value = m_text.substr(m_at + 2, run.end - m_at - 2);
                    m_at = run.end + 1;
                    return addAttribute(m_attributeName, &value, &run);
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
            addAttribute(m_attributeName, nullptr, nullptr);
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
                addAttribute(m_attributeName, nullptr, nullptr);
            m_attributeState = AttributeState::ExpectName;
            endStartTag(token);
            return true;
        }
        break;
    case AttributeState::ExpectValue:
        if (token == Token::Text || token == Token::Quoted) {
            const std::wstring_view value = tokenValue();
            m_attributeState = AttributeState::ExpectName;
            return addAttribute(m_attributeName, &value, token == Token::Quoted ? &m_valueRun : nullptr);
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

// A quoted value comes with the run its scan found; an unquoted one is scanned here.
bool Parser::addAttribute(std::wstring_view name, const std::wstring_view* value, const Run* quoted)
{
    Attribute attribute{m_cache.get(name), Text()};
    if (value) {
        std::wstring_view raw = *value;
        if (!quoted && m_open.back().record->declaration && raw.ends_with(L'?'))
            raw.remove_suffix(1);
        const Run run = quoted ? *quoted : scanRun(raw.data(), 0, raw.size(), L'<', L'<');
        attribute.value = decode(raw, static_cast<std::size_t>(raw.data() - m_text.data()), run);
        if (!attribute.value.data)
            return false;
    }
    m_attributes.push_back(attribute);
    return true;
}

[[gnu::always_inline]] inline bool Parser::addPendingText()
{
    if (m_tokenStart <= m_contentStart)
        return true;
    const Text text = decode(m_text.substr(m_contentStart, m_tokenStart - m_contentStart), m_contentStart, m_textRun);
    if (!text.data)
        return false;
    m_order.push_back(orderEntry(m_texts.size() - m_open.back().texts, OrderText));
    m_texts.push_back(text);
    return true;
}

// A text as it stands in the tree, from its raw form that starts at the given place of the whole
// text and the run its scan found: whitespace of a short text recurs (indentation) and is shared,
// a text without references is copied as it is. The text comes back by value, where the caller
// reads it at once (through memory it would wait for the stores to land); a null text after a
// failure.
Text Parser::decode(std::wstring_view raw, std::size_t at, const Run& run)
{
    if (run.blankOnly && raw.size() <= 64)
        return m_cache.get(raw);
    if (run.plain)
        return copyText(raw, m_arena);
    return decodeReferences(raw, at);
}

Text Parser::decodeReferences(std::wstring_view raw, std::size_t at)
{
    static const struct {
        std::wstring_view name;
        wchar_t character;
    } kNamed[] = {{L"&amp;", L'&'}, {L"&lt;", L'<'}, {L"&gt;", L'>'}, {L"&quot;", L'"'}, {L"&apos;", L'\''}};

    std::size_t amp = raw.find(L'&');
    std::size_t done = 0; // how much of the raw text is decoded
    wchar_t* const data = m_arena->allocateArray<wchar_t>(raw.size() + 1);
    // The decoded text is never longer than the raw one.
    wchar_t* to = data;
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
        if (used == 0) {
            fail(XMLNode::BadReference, at + amp);
            return Text();
        }
        done = amp + used;
        amp = raw.find(L'&', done);
    }
    to = std::copy(raw.begin() + static_cast<std::ptrdiff_t>(done), raw.end(), to);
    *to = L'\0';
    return {data, static_cast<std::size_t>(to - data)};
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
