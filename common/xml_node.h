#pragma once

// The XML tree of the common library. A text is parsed into a tree of shared node records and a
// tree is written back as text; every configuration document passes through here by way of
// beacon::XPathNode.
//
// An XMLNode is a handle of one pointer to a reference-counted record; the null handle is the
// empty node, on which queries give empty nodes, zero counts and null texts, and additions do
// nothing. A parent holds one reference on each child. When a record goes, its children are
// detached: a child still held elsewhere lives on as a top node of its own.
//
// A record keeps its content in three arrays (child elements, texts, clear sections) and an
// order array with one entry per item in document order, index * 4 + kind (0 element, 2 text,
// 3 clear section). Attributes stand apart and always come before the content.
//
// The parser is tolerant: it keeps every character of text (indentation included), matches
// names without regard to letter case, and reports the first fatal problem with a code, a line
// and a column instead of throwing. See xml_parse.cpp and xml_write.cpp for the text form.

#include "common/basis_export.h"

#include <cstddef>
#include <string>
#include <string_view>

class BASIS_EXPORT XMLNode {
public:
    enum ParseCode {
        Success = 0,
        ElementNotClosed = 1,     // the text ends inside it, or an end tag names an enclosing element
        NoElement = 2,            // the text holds no element at all
        TagNameMissing = 4,       // "<" not followed by a name
        EndTagIncomplete = 5,     // "</" not followed by a name and ">"
        EndTagUnmatched = 6,      // an end tag matches no open element
        ClearSectionUnclosed = 7, // a clear section without its closing marker
        UnexpectedToken = 8,      // inside a tag
        BadReference = 12,        // an unknown or malformed character reference
        OutOfMemory = 13,         // the tree needs more memory than there is (or than the limit)
    };
    // Line and column count from 1 and name the place of the problem (0 after a success).
    struct ParseResult {
        ParseCode code = Success;
        int line = 0;
        int column = 0;
        // The text ends inside what failed (an element, a tag, a clear section): it was cut short
        // rather than damaged where it stands.
        bool cutShort = false;
    };

    enum ContentKind { ContentElement = 0, ContentAttribute = 1, ContentText = 2, ContentClear = 3, ContentNothing = 4 };
    // One item of a node's content (defined below the class).
    struct ContentItem;

    XMLNode() noexcept : m_pRecord(nullptr) {}
    XMLNode(const XMLNode& other) noexcept;
    XMLNode(XMLNode&& other) noexcept : m_pRecord(other.m_pRecord) { other.m_pRecord = nullptr; }
    XMLNode& operator=(const XMLNode& other) noexcept;
    XMLNode& operator=(XMLNode&& other) noexcept;
    ~XMLNode();

    // The top node of the text: its only element when the text holds nothing else, else a
    // nameless node holding everything. Codes 0 to 2 give the node, the others the empty node.
    // Running out of memory is one of those codes: parse never throws.
    static XMLNode parse(std::wstring_view text, ParseResult* result = nullptr);
    // The most memory the tree of one parse may take, in bytes; 0 (the default) leaves only the
    // system's limit. A parse that needs more fails with OutOfMemory, as when the system has no
    // more to give, so that failure can be brought about on purpose.
    static void setParseMemoryLimit(std::size_t bytes);
    // A parentless node; a null name makes a nameless node, which writes only its content.
    static XMLNode makeTopNode(const wchar_t* name, bool declaration);
    // The node and its subtree as text, laid out exactly as its texts say; empty for the empty
    // node.
    std::wstring toText() const;

    // Order positions index the order array; -1 (or any position past its end) appends.
    // A null name adds nothing and gives the empty node.
    XMLNode addChild(const wchar_t* name, bool declaration = false, int position = -1);
    // A null value makes an attribute without a value.
    void addAttribute(const wchar_t* name, const wchar_t* value);
    void addText(std::wstring_view text, int position = -1);
    // Out of range: nothing happens.
    void removeText(int index);
    void removeClear(int index);
    // Detaches the node from its parent and empties it at once: every handle of it then sees a
    // node without name and content.
    void removeContent();

    bool isNull() const { return m_pRecord == nullptr; }
    // Null for the empty node and for a nameless node.
    const wchar_t* name() const;
    bool isDeclaration() const;
    XMLNode parentNode() const;

    int childCount() const;
    // Children whose name equals the given one without regard to letter case.
    int childCount(const wchar_t* name) const;
    XMLNode getChildNode(int index) const;
    // The index-th child of that name; a negative index gives the last one.
    XMLNode childNode(const wchar_t* name, int index) const;
    int textCount() const;
    const wchar_t* text(int index) const;
    int clearCount() const;

    // Attributes, then children, texts and clear sections in document order.
    int contentCount() const;
    ContentItem contentAt(int index) const;
    // Where the child stands in the order array; -1 when it is no child of this node.
    int orderPosition(const XMLNode& child) const;

    int nAttribute() const;
    const wchar_t* getAttributeName(int index) const;
    const wchar_t* getAttributeValue(int index) const;

    // Element names compare without regard to letter case (Unicode simple case folding).
    static bool sameName(std::wstring_view a, std::wstring_view b);

    // Handles are equal when they share a record.
    bool operator==(const XMLNode& other) const { return m_pRecord == other.m_pRecord; }

    // The shared record; its layout is known only to the tree's own sources.
    struct Record;

protected:
    // Takes a new reference on the record (null: the empty node).
    explicit XMLNode(Record* record) noexcept;
    Record* record() const { return m_pRecord; }

private:
    Record* m_pRecord;
};

struct XMLNode::ContentItem {
    ContentKind kind = ContentNothing;
    XMLNode child;
    // The texts point into the node and live as long as it is unchanged.
    const wchar_t* attributeName = nullptr;
    const wchar_t* attributeValue = nullptr; // null for an attribute without a value
    const wchar_t* text = nullptr;
    const wchar_t* clearValue = nullptr;
    const wchar_t* clearOpening = nullptr;
    const wchar_t* clearClosing = nullptr;
};
