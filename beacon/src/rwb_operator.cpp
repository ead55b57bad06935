#include "beacon/rwb_operator.h"

#include "common/exception.h"

namespace beacon {

void RWBOperator::createNode(const wchar_t* path)
{
    if (m_node.isNull())
        return;
    const std::wstring prepared = preparePath(path, m_node);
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

bool RWBOperator::created(const wchar_t* path)
{
    try {
        createNode(path);
        return true;
    } catch (velm::exception& e) {
        VELM_REPORT_CAUGHT("velm::exception& e", e);
        return false;
    }
}

bool RWBOperator::write(const wchar_t* p, unsigned long long v, const std::nothrow_t& n) { return created(p) && RWOperator::write(p, v, n); }
bool RWBOperator::write(const wchar_t* p, long long v, const std::nothrow_t& n) { return created(p) && RWOperator::write(p, v, n); }
bool RWBOperator::write(const wchar_t* p, const std::wstring& v, const std::nothrow_t& n) { return created(p) && RWOperator::write(p, v, n); }
bool RWBOperator::write(const wchar_t* p, double v, const std::nothrow_t& n, int precision) { return created(p) && RWOperator::write(p, v, n, precision); }
bool RWBOperator::write(const wchar_t* p, float v, const std::nothrow_t& n, int precision) { return created(p) && RWOperator::write(p, v, n, precision); }
bool RWBOperator::write(const wchar_t* p, unsigned long v, const std::nothrow_t& n) { return created(p) && RWOperator::write(p, v, n); }
bool RWBOperator::write(const wchar_t* p, long v, const std::nothrow_t& n) { return created(p) && RWOperator::write(p, v, n); }
bool RWBOperator::write(const wchar_t* p, unsigned int v, const std::nothrow_t& n) { return created(p) && RWOperator::write(p, v, n); }
bool RWBOperator::write(const wchar_t* p, int v, const std::nothrow_t& n) { return created(p) && RWOperator::write(p, v, n); }
bool RWBOperator::write(const wchar_t* p, unsigned short v, const std::nothrow_t& n) { return created(p) && RWOperator::write(p, v, n); }
bool RWBOperator::write(const wchar_t* p, short v, const std::nothrow_t& n) { return created(p) && RWOperator::write(p, v, n); }

bool RWBOperator::write(const wchar_t* p, unsigned long long v) { createNode(p); return RWOperator::write(p, v); }
bool RWBOperator::write(const wchar_t* p, long long v) { createNode(p); return RWOperator::write(p, v); }
bool RWBOperator::write(const wchar_t* p, const std::wstring& v) { createNode(p); return RWOperator::write(p, v); }
bool RWBOperator::write(const wchar_t* p, double v, int precision) { createNode(p); return RWOperator::write(p, v, precision); }
bool RWBOperator::write(const wchar_t* p, float v, int precision) { createNode(p); return RWOperator::write(p, v, precision); }
bool RWBOperator::write(const wchar_t* p, unsigned long v) { createNode(p); return RWOperator::write(p, v); }
bool RWBOperator::write(const wchar_t* p, long v) { createNode(p); return RWOperator::write(p, v); }
bool RWBOperator::write(const wchar_t* p, unsigned int v) { createNode(p); return RWOperator::write(p, v); }
bool RWBOperator::write(const wchar_t* p, int v) { createNode(p); return RWOperator::write(p, v); }
bool RWBOperator::write(const wchar_t* p, unsigned short v) { createNode(p); return RWOperator::write(p, v); }
bool RWBOperator::write(const wchar_t* p, short v) { createNode(p); return RWOperator::write(p, v); }

} // namespace beacon
