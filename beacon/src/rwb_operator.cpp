#include "beacon/rwb_operator.h"

#include "common/exception.h"

namespace beacon {

XPathNode RWBOperator::build(const wchar_t* path, bool& selected)
{
    selected = false;
    if (m_node.isNull())
        return XPathNode();
    const std::wstring prepared = preparePath(path, m_node);
    // Two slashes in a row start a lookup again at the top, which the walk does not do.
    selected = prepared.find(L"//", 1) == std::wstring::npos;
    std::wstring_view rest = prepared;
    XPathNode at = rest.starts_with(L'/') ? m_node.root() : m_node;
    while (!rest.empty()) {
        const std::size_t slash = rest.find(L'/');
        const std::wstring step(rest.substr(0, slash));
        rest = slash == std::wstring_view::npos ? std::wstring_view() : rest.substr(slash + 1);
        if (step.empty())
            continue;
        const std::vector<XPathNode> found = at.evaluate(step);
        if (found.size() > 1)
            VELM_THROW(velm::exception("Too many candidates on the way."));
        at = found.empty() ? at.addChild(step.c_str()) : found.front();
        if (found.empty() && at.isNull())
            VELM_THROW(velm::exception("Can't create node."));
    }
    return at;
}

void RWBOperator::createNode(const wchar_t* path)
{
    bool selected = false;
    build(path, selected);
}

void RWBOperator::createNode(const wchar_t* path, const wchar_t* name)
{
    setPath(path, false);
    const XPathNode child = m_node.isNull() ? XPathNode() : m_node.addChild(name);
    if (child.isNull())
        VELM_THROW(velm::exception("Can't create node."));
    m_node = child;
}

void RWBOperator::removeNode(const wchar_t* path)
{
    std::vector<XPathNode> found = select(path);
    if (path && std::wstring_view(path) == L".")
        m_node = m_node.parent();
    for (XPathNode& node : found)
        node.remove();
}

bool RWBOperator::writeText(const wchar_t* path, const std::wstring& text, bool throwing)
{
    XPathNode target;
    bool selected = false;
    try {
        target = build(path, selected);
    } catch (velm::exception& e) {
        if (throwing)
            throw;
        VELM_REPORT_CAUGHT("velm::exception& e", e);
        return false;
    }
    // Each step of the walk found or made a single node, so it ends on the node the path selects:
    // that is written without a second lookup, which made every write of a large element cost two
    // walks of its children. A path the walk does not follow, or one that led nowhere, is looked
    // up again as before.
    if (!selected || target.isNull())
        return RWOperator::writeText(path, text, throwing);
    target.setValue(text);
    return true;
}

} // namespace beacon
