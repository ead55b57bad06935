/*
 * Reads, builds, queries and saves XML documents through handles on the records of an XML tree. A
 * document comes either from a file, whose text must parse and must not declare a foreign
 * encoding, or from a new declaration with one root element. Path queries and moves to relatives
 * follow the records' parent and children links directly and wrap what they find in new handles.
 * Failure shows as a null handle, an empty result or false, in some cases with a warning in the
 * log.
 */
#include "common/xpath_node.h"

#include "common/exception.h"
#include "common/filedriver/file_op.h"
#include "common/log_file.h"
#include "common/xml_record.h"

#include <algorithm>

namespace beacon {

using xml_detail::Record;

const XPathNode XPathNode::emptyXPathNode;

namespace {

// A document is read as UTF-8 whatever it declares; one that declares another encoding would be
// misread, and saving it would make the damage permanent.
bool declaresForeignEncoding(const XMLNode& top)
{
    // The declaration may be the top node itself or its first child, so both places are tried.
    const XMLNode declaration = top.isDeclaration() ? top : top.getChildNode(0);
    if (!declaration.isDeclaration() || !declaration.name() || !XMLNode::sameName(declaration.name(), L"xml"))
        return false;
    for (int i = 0; i < declaration.nAttribute(); ++i) {
        if (!XMLNode::sameName(declaration.getAttributeName(i), L"encoding"))
            continue;
        const wchar_t* value = declaration.getAttributeValue(i);
        const std::wstring_view encoding = value ? value : L"";
        // ASCII passes as well, because its bytes mean the same in UTF-8. The first encoding
        // attribute found decides.
        return !XMLNode::sameName(encoding, L"utf-8") && !XMLNode::sameName(encoding, L"utf8") &&
               !XMLNode::sameName(encoding, L"us-ascii") && !XMLNode::sameName(encoding, L"ascii");
    }
    return false;
}

XMLNode readDocument(const filedriver::FilePath& path)
{
    try {
        if (path.empty() || !filedriver::FileOp::isAccessAllowed(path, false))
            return XMLNode();
    } catch (velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
        return XMLNode();
    }
    // A document larger than the memory there is fails like a damaged one, not with an exception.
    const auto tooLarge = [&path] {
        g_log.warning(false, L"XML file '%ls' is too large to read: there is not enough memory", path.c_str());
        return XMLNode();
    };
    std::wstring text;
    try {
        text = filedriver::FileOp::fileReadText(path);
    } catch (const std::bad_alloc&) {
        return tooLarge();
    }
    if (text.empty())
        return XMLNode();
    XMLNode::ParseResult result;
    XMLNode top = XMLNode::parse(text, &result);
    // The parser reports lack of memory as a code, which has to be tested before the general
    // failure to get the message about size instead of a line and column.
    if (result.code == XMLNode::OutOfMemory)
        return tooLarge();
    if (result.code != XMLNode::Success) {
        g_log.warning(false, L"XML file '%ls' is not well formed: error %d at line %d, column %d", path.c_str(),
                      static_cast<int>(result.code), result.line, result.column);
        return XMLNode();
    }
    if (declaresForeignEncoding(top)) {
        g_log.warning(false, L"XML file '%ls' declares an encoding other than UTF-8 and is not read", path.c_str());
        return XMLNode();
    }
    return top;
}

// One step of a path from one node, appended to the selection; false when the budget is spent.
bool selectStep(std::wstring_view step, Record* node, std::vector<Record*>& selection, std::size_t& budget)
{
    if (step == L"/") {
        while (node->parent)
            node = node->parent;
        selection.push_back(node);
    } else if (step == L".") {
        selection.push_back(node);
    } else if (step == L"..") {
        // Null for the top node: evaluate skips it in later steps, and a path ending here yields a
        // null handle. Two selected siblings add their parent twice, since duplicates are kept.
        selection.push_back(node->parent);
    } else {
        // Children are paid for before they are compared, matching or not, so a wide element
        // cannot be scanned beyond the budget. With 10 left, a node with 4 children leaves 5: 4
        // for the children and 1 for the step.
        if (node->children.size > budget)
            return false;
        budget -= node->children.size;
        const bool all = step == L"*";
        for (Record* child : node->children)
            if (all || (child->name.data && XMLNode::sameName(child->name.view(), step)))
                selection.push_back(child);
    }
    if (budget == 0)
        return false;
    --budget;
    return true;
}

// The child element of the same parent that stands the offset away; null when there is none.
Record* neighbour(const Record* node, std::ptrdiff_t offset)
{
    if (!node || !node->parent)
        return nullptr;
    const auto& siblings = node->parent->children;
    // Texts and clear sections do not count, as they are kept in other arrays. Of three children
    // the last is at 2, so offset 1 gives 3, which is outside and yields null.
    const std::ptrdiff_t at = std::find(siblings.begin(), siblings.end(), node) - siblings.begin() + offset;
    return at >= 0 && at < static_cast<std::ptrdiff_t>(siblings.size) ? siblings[static_cast<std::size_t>(at)] : nullptr;
}

} // namespace

XPathNode::XPathNode(const wchar_t* text, XMLInitType type)
{
    if (type == FromFile) {
        XMLNode::operator=(readDocument(filedriver::FilePath(text)));
        return;
    }
    // The handle ends up on the declaration, with the element named by the text as its child.
    XMLNode declaration = makeTopNode(L"xml", true);
    declaration.addAttribute(L"version", L"1.0");
    declaration.addAttribute(L"encoding", L"utf-8");
    declaration.addChild(text);
    XMLNode::operator=(declaration);
}

std::wstring XPathNode::value() const
{
    if (textCount() == 0)
        return std::wstring();
    return std::wstring(record()->texts[0].view());
}

void XPathNode::setValue(std::wstring_view text)
{
    // A single text is removed first, so that the new one takes its place as the text value()
    // returns.
    if (textCount() == 1)
        removeText(0);
    addText(text);
}

XPathNode XPathNode::addChild(const wchar_t* name) { return XPathNode(XMLNode::addChild(name)); }

void XPathNode::remove()
{
    // The content must go while the handle still refers to the record; afterwards this handle is
    // null.
    removeContent();
    XMLNode::operator=(XMLNode());
}

std::vector<XPathNode> XPathNode::evaluate(const wchar_t* path) const
{
    // A string_view must not be built from a null pointer, so a null path selects nothing.
    return path ? evaluate(std::wstring_view(path)) : std::vector<XPathNode>();
}

namespace {
// Summed over the evaluations of one thread, including those that run out of budget.
thread_local std::size_t t_nodesVisited = 0;
}

std::size_t XPathNode::nodesVisited() { return t_nodesVisited; }

// Step by step over the whole selection, which gives the same order as taking each selected node
// through the rest of the path in turn.
std::vector<XPathNode> XPathNode::evaluate(std::wstring_view path) const
{
    std::vector<XPathNode> result;
    if (path.empty() || isNull())
        return result;
    const std::wstring_view whole = path;
    // Plain pointers that hold no references, so the tree must not change during the walk.
    std::vector<Record*> selection{record()};
    std::vector<Record*> next;
    std::size_t budget = kEvaluationBudget;
    while (!path.empty()) {
        std::wstring_view step = path;
        path = {};
        // A leading slash is a step of its own: "/a/b" is taken as "/", "a", "b", and "a/b" as
        // "a", "b".
        if (step.front() == L'/') {
            path = step.substr(1);
            step = step.substr(0, 1);
        } else if (const std::size_t slash = step.find(L'/'); slash != std::wstring_view::npos) {
            path = step.substr(slash + 1);
            step = step.substr(0, slash);
        }
        next.clear();
        for (Record* node : selection) {
            if (node && !selectStep(step, node, next, budget)) {
                t_nodesVisited += kEvaluationBudget - budget;
                g_log.warning(false, L"XPath '%ls' walks too many nodes and selects nothing", std::wstring(whole).c_str());
                return result;
            }
        }
        selection.swap(next);
    }
    t_nodesVisited += kEvaluationBudget - budget;
    result.reserve(selection.size());
    for (Record* node : selection)
        result.push_back(XPathNode(node));
    return result;
}

bool XPathNode::saveDocument(const wchar_t* path, int permissions) const
{
    if (isNull() || !path || !*path)
        return false;
    // Only this node and what is below it are written, so a whole document is saved from its root.
    // Empty text returns false before the file is touched.
    const std::wstring text = toText();
    return !text.empty() && filedriver::FileOp::fileWriteText(filedriver::FilePath(path), text, permissions);
}

XPathNode XPathNode::parent() const { return XPathNode(parentNode()); }

XPathNode XPathNode::root() const
{
    Record* node = record();
    while (node && node->parent)
        node = node->parent;
    return XPathNode(node);
}

XPathNode XPathNode::nextSibling() const { return XPathNode(neighbour(record(), 1)); }

XPathNode XPathNode::prevSibling() const { return XPathNode(neighbour(record(), -1)); }

} // namespace beacon
