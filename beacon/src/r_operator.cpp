#include "beacon/r_operator.h"

#include "common/exception.h"
#include "common/number.h"

namespace beacon {

using velm::WNumber;

namespace {

void convert(const std::wstring& t, unsigned long long& v) { v = WNumber::toUbig(t); }
void convert(const std::wstring& t, long long& v) { v = WNumber::toSbig(t); }
void convert(const std::wstring& t, std::wstring& v) { v = t; }
void convert(const std::wstring& t, float& v) { v = WNumber::toFloat(t); }
void convert(const std::wstring& t, double& v) { v = WNumber::toDouble(t); }
void convert(const std::wstring& t, unsigned long& v) { v = WNumber::toUnsignedLong(t); }
void convert(const std::wstring& t, long& v) { v = WNumber::toLong(t); }
void convert(const std::wstring& t, unsigned int& v) { v = WNumber::toUnsignedInt(t, WNumber::Decimal); }
void convert(const std::wstring& t, int& v) { v = WNumber::toInt(t); }
void convert(const std::wstring& t, unsigned short& v) { v = WNumber::toUnsignedShort(t); }
void convert(const std::wstring& t, short& v) { v = WNumber::toShort(t); }

bool sameName(const wchar_t* a, const wchar_t* b) { return XMLNode::sameName(a ? a : L"", b ? b : L""); }

} // namespace

ROperator::ROperator() : m_valid(false), m_wildcard(false) {}

ROperator::ROperator(Doc* doc, const wchar_t* path, const wchar_t* keyPath, const wchar_t* keyValue,
                     const wchar_t* unused1, const wchar_t* unused2)
    : ROperator()
{
    init(doc, path, keyPath, keyValue, unused1, unused2);
}

ROperator::ROperator(const ROperator& parent, const wchar_t* path)
    : m_node(parent.m_node), m_valid(parent.m_valid), m_wildcard(false)
{
    setPath(path, std::nothrow);
}

ROperator::ROperator(const ROperator& other) : m_node(other.m_node), m_valid(other.m_valid), m_wildcard(false) {}

ROperator& ROperator::operator=(const ROperator& other)
{
    m_node = other.m_node;
    m_valid = other.m_valid;
    return *this;
}

ROperator::~ROperator() = default;

std::wstring ROperator::preparePath(const wchar_t* path, const XPathNode& from)
{
    if (!path)
        path = L"/";
    if (from.isNull())
        return std::wstring();
    if (path[0] != L'/')
        return path;
    const XPathNode top = from.root();
    // A file without a declaration has its root element as top node: paths from the root then
    // start there as they are, instead of naming a root element below it that does not exist.
    if (top.name() && !top.isDeclaration())
        return path;
    const wchar_t* root = top.getChildNode(0).name();
    return L"/" + std::wstring(root ? root : L"") + path;
}

void ROperator::standOn(const std::vector<XPathNode>& found, const std::wstring& preparedPath)
{
    m_wildcard = !preparedPath.empty() && preparedPath.back() == L'*';
    if (!found.empty())
        m_node = found.front();
    m_valid = !found.empty();
}

bool ROperator::init(Doc* doc, const wchar_t* path, const wchar_t* keyPath, const wchar_t* keyValue, const wchar_t*,
                     const wchar_t*)
{
    const XPathNode top = doc ? doc->implementation() : XPathNode();
    const std::wstring prepared = preparePath(path, top);
    std::vector<XPathNode> found = top.evaluate(prepared);
    if (keyPath && keyValue) {
        std::erase_if(found, [&](const XPathNode& node) {
            for (const XPathNode& key : node.evaluate(keyPath))
                if (key.value() == keyValue)
                    return false;
            return true;
        });
    }
    m_node = top;
    standOn(found, prepared);
    return m_valid;
}

bool ROperator::init(const ROperator& parent, const wchar_t* path)
{
    const XPathNode from = parent.m_node;
    const std::wstring prepared = preparePath(path, from);
    m_node = XPathNode();
    standOn(from.evaluate(prepared), prepared);
    return m_valid;
}

bool ROperator::setPath(const wchar_t* path, const std::nothrow_t&, bool)
{
    const std::wstring prepared = preparePath(path, m_node);
    standOn(m_node.evaluate(prepared), prepared);
    return m_valid;
}

bool ROperator::setPath(const wchar_t* path, bool)
{
    if (!setPath(path, std::nothrow))
        VELM_THROW(velm::exception("Can't set path."));
    return true;
}

void ROperator::clean()
{
    m_node = XPathNode();
    m_valid = false;
}

bool ROperator::readText(const wchar_t* path, std::wstring& text) const
{
    const std::vector<XPathNode> found = select(path);
    text = found.empty() ? std::wstring() : found.front().value();
    return !text.empty();
}

template <class T>
T ROperator::readAs(const wchar_t* path) const
{
    std::wstring text;
    if (!readText(path, text))
        VELM_THROW(velm::exception("Can't read."));
    T value;
    convert(text, value);
    return value;
}

template <class T>
T ROperator::readAs(const wchar_t* path, T def) const
{
    std::wstring text;
    if (!readText(path, text))
        return def;
    T value;
    convert(text, value);
    return value;
}

std::wstring ROperator::read(const wchar_t* path, const std::nothrow_t&) const { return readAs(path, std::wstring()); }
std::wstring ROperator::read(const wchar_t* path) const { return readAs<std::wstring>(path); }
std::wstring ROperator::read(const std::nothrow_t&) const { return read(L".", std::nothrow); }
std::wstring ROperator::read() const { return read(L"."); }

unsigned long long ROperator::read(const wchar_t* p, unsigned long long) const { return readAs<unsigned long long>(p); }
long long ROperator::read(const wchar_t* p, long long) const { return readAs<long long>(p); }
std::wstring ROperator::read(const wchar_t* p, const std::wstring&) const { return readAs<std::wstring>(p); }
float ROperator::read(const wchar_t* p, float) const { return readAs<float>(p); }
double ROperator::read(const wchar_t* p, double) const { return readAs<double>(p); }
unsigned long ROperator::read(const wchar_t* p, unsigned long) const { return readAs<unsigned long>(p); }
long ROperator::read(const wchar_t* p, long) const { return readAs<long>(p); }
unsigned int ROperator::read(const wchar_t* p, unsigned int) const { return readAs<unsigned int>(p); }
int ROperator::read(const wchar_t* p, int) const { return readAs<int>(p); }
unsigned short ROperator::read(const wchar_t* p, unsigned short) const { return readAs<unsigned short>(p); }
short ROperator::read(const wchar_t* p, short) const { return readAs<short>(p); }

unsigned long long ROperator::read(const wchar_t* p, unsigned long long d, const std::nothrow_t&) const { return readAs(p, d); }
long long ROperator::read(const wchar_t* p, long long d, const std::nothrow_t&) const { return readAs(p, d); }
std::wstring ROperator::read(const wchar_t* p, const std::wstring& d, const std::nothrow_t&) const { return readAs(p, d); }
float ROperator::read(const wchar_t* p, float d, const std::nothrow_t&) const { return readAs(p, d); }
double ROperator::read(const wchar_t* p, double d, const std::nothrow_t&) const { return readAs(p, d); }
unsigned long ROperator::read(const wchar_t* p, unsigned long d, const std::nothrow_t&) const { return readAs(p, d); }
long ROperator::read(const wchar_t* p, long d, const std::nothrow_t&) const { return readAs(p, d); }
unsigned int ROperator::read(const wchar_t* p, unsigned int d, const std::nothrow_t&) const { return readAs(p, d); }
int ROperator::read(const wchar_t* p, int d, const std::nothrow_t&) const { return readAs(p, d); }
unsigned short ROperator::read(const wchar_t* p, unsigned short d, const std::nothrow_t&) const { return readAs(p, d); }
short ROperator::read(const wchar_t* p, short d, const std::nothrow_t&) const { return readAs(p, d); }

std::wstring ROperator::nodeName() const
{
    const wchar_t* name = m_node.name();
    return name ? name : L"";
}

bool ROperator::isValid() const { return m_valid; }

bool ROperator::pathExist(const wchar_t* path) const { return !select(path).empty(); }

bool ROperator::atFirst() const { return m_node.prevSibling().isNull(); }
bool ROperator::atLast() const { return m_node.nextSibling().isNull(); }

void ROperator::toFirst()
{
    const XPathNode parent = m_node.parent();
    m_node = XPathNode(parent.getChildNode(0));
}

void ROperator::toLast()
{
    const XPathNode parent = m_node.parent();
    m_node = XPathNode(parent.getChildNode(parent.childCount() - 1));
}

bool ROperator::move(bool forward)
{
    XPathNode sibling = forward ? m_node.nextSibling() : m_node.prevSibling();
    while (!sibling.isNull() && !m_wildcard && !sameName(sibling.name(), m_node.name()))
        sibling = forward ? sibling.nextSibling() : sibling.prevSibling();
    m_valid = !sibling.isNull();
    m_node = m_valid ? sibling : m_node.root();
    return m_valid;
}

bool ROperator::next() { return move(true); }
bool ROperator::prev() { return move(false); }
bool ROperator::operator++(int) { return next(); }
bool ROperator::operator--(int) { return prev(); }

} // namespace beacon
