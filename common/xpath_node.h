#pragma once

// The XML document node the whole system works with: an XMLNode that reads a document from a
// file (or makes a new one), selects nodes by path, changes them and saves the document again.
// Copies share the node, as XMLNode handles do. Nothing here throws: a file that is missing,
// unreadable or not well formed gives the empty node, with a line in the log saying why.
//
// Paths are a small subset of XPath: steps separated by "/", a leading "/" that starts at the
// top of the tree, "." (the node), ".." (its parent), "*" (every child element) and names (the
// child elements of that name, without regard to letter case). Nothing else has a meaning: a
// step like "@id" or "a[1]" is just a name that no element has. Two slashes in a row start
// again at the top; a trailing slash changes nothing.

#include "common/basis_export.h"
#include "common/xml_node.h"

#include <string>
#include <string_view>
#include <vector>

namespace beacon {

class ROperator;
class RWOperator;
class RWBOperator;

class BASIS_EXPORT XPathNode : public XMLNode {
public:
    // What the constructor's text is: the path of an XML file to read, or the root element's
    // name of a new document.
    enum XMLInitType { FromFile = 0, NewDocument = 1 };

    static const XPathNode emptyXPathNode;

    XPathNode() noexcept = default;
    // Reads the file (a document that starts with a declaration has the declaration as its top
    // node), or makes the declaration "xml" with version "1.0" and encoding "utf-8" holding a
    // root element of the given name. A file that declares an encoding other than UTF-8 is not
    // read. Empty when the file cannot be read or parsed.
    XPathNode(const wchar_t* text, XMLInitType type);

    bool initialized() const { return !isNull(); }
    // The first text of the node; "" when it has none.
    std::wstring value() const;
    // Replaces the node's text when it has exactly one; otherwise adds the text at the end of its
    // content (the node's first text then stays what value gives).
    void setValue(std::wstring_view text);
    // Appends a new child element; the node must not be empty.
    XPathNode addChild(const wchar_t* name);
    // Empties the node and detaches it from its parent; this handle becomes empty and every
    // other handle of the node sees an element without name and content.
    void remove();
    // The nodes the path selects, in document order step by step; a node reached twice is listed
    // twice. A path that would walk more than a few million nodes selects nothing and is logged.
    std::vector<XPathNode> evaluate(std::wstring_view path) const;
    std::vector<XPathNode> evaluate(const wchar_t* path) const;
    // Writes the node and everything below it as UTF-8 with a byte-order mark, replacing the file
    // only once the new one is complete. False when the node or the path is empty, or when the
    // file could not be written (the old file then stays, and the log says why).
    bool saveDocument(const wchar_t* path, int permissions = -1) const;

    // How many nodes one evaluation may visit.
    static constexpr std::size_t kEvaluationBudget = std::size_t(1) << 22;
    // The nodes the evaluations of the calling thread have visited so far: what its lookups
    // cost, for holding a write of a large tree to one walk of it.
    static std::size_t nodesVisited();

private:
    friend class ROperator;
    friend class RWOperator;
    friend class RWBOperator;

    explicit XPathNode(const XMLNode& node) : XMLNode(node) {}
    explicit XPathNode(Record* record) noexcept : XMLNode(record) {}

    // The empty node for a top node and for the empty node.
    XPathNode parent() const;
    // The topmost ancestor; the node itself when it has no parent.
    XPathNode root() const;
    // The neighbouring child element of the same parent, texts and clear sections passed over.
    XPathNode nextSibling() const;
    XPathNode prevSibling() const;
};

} // namespace beacon
