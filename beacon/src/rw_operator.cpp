#include "beacon/rw_operator.h"

#include "common/exception.h"
#include "common/number.h"

namespace beacon {

using velm::WNumber;

bool RWOperator::writeText(const wchar_t* path, const std::wstring& text, bool throwing)
{
    if (m_node.isNull()) {
        if (throwing)
            VELM_THROW(velm::exception("Not initialized."));
        return false;
    }
    const std::vector<XPathNode> found = select(path);
    if (found.empty()) {
        if (throwing)
            VELM_THROW(velm::exception("Path '%ls' not found.", path ? path : L""));
        return false;
    }
    XPathNode target = found.front();
    target.setValue(text);
    return true;
}

bool RWOperator::write(const wchar_t* p, unsigned long long v, const std::nothrow_t&) { return writeText(p, WNumber::toWstring(v), false); }
bool RWOperator::write(const wchar_t* p, long long v, const std::nothrow_t&) { return writeText(p, WNumber::toWstring(v), false); }
bool RWOperator::write(const wchar_t* p, const std::wstring& v, const std::nothrow_t&) { return writeText(p, v, false); }
bool RWOperator::write(const wchar_t* p, double v, const std::nothrow_t&, int precision) { return writeText(p, WNumber::toWstring(v, precision), false); }
bool RWOperator::write(const wchar_t* p, float v, const std::nothrow_t&, int precision) { return writeText(p, WNumber::toWstring(v, precision), false); }
bool RWOperator::write(const wchar_t* p, unsigned long v, const std::nothrow_t&) { return writeText(p, WNumber::toWstring(v), false); }
bool RWOperator::write(const wchar_t* p, long v, const std::nothrow_t&) { return writeText(p, WNumber::toWstring(v), false); }
bool RWOperator::write(const wchar_t* p, unsigned int v, const std::nothrow_t&) { return writeText(p, WNumber::toWstring(v), false); }
bool RWOperator::write(const wchar_t* p, int v, const std::nothrow_t&) { return writeText(p, WNumber::toWstring(v), false); }
bool RWOperator::write(const wchar_t* p, unsigned short v, const std::nothrow_t&) { return writeText(p, WNumber::toWstring(v), false); }
bool RWOperator::write(const wchar_t* p, short v, const std::nothrow_t&) { return writeText(p, WNumber::toWstring(v), false); }

bool RWOperator::write(const wchar_t* p, unsigned long long v) { return writeText(p, WNumber::toWstring(v), true); }
bool RWOperator::write(const wchar_t* p, long long v) { return writeText(p, WNumber::toWstring(v), true); }
bool RWOperator::write(const wchar_t* p, const std::wstring& v) { return writeText(p, v, true); }
bool RWOperator::write(const wchar_t* p, double v, int precision) { return writeText(p, WNumber::toWstring(v, precision), true); }
bool RWOperator::write(const wchar_t* p, float v, int precision) { return writeText(p, WNumber::toWstring(v, precision), true); }
bool RWOperator::write(const wchar_t* p, unsigned long v) { return writeText(p, WNumber::toWstring(v), true); }
bool RWOperator::write(const wchar_t* p, long v) { return writeText(p, WNumber::toWstring(v), true); }
bool RWOperator::write(const wchar_t* p, unsigned int v) { return writeText(p, WNumber::toWstring(v), true); }
bool RWOperator::write(const wchar_t* p, int v) { return writeText(p, WNumber::toWstring(v), true); }
bool RWOperator::write(const wchar_t* p, unsigned short v) { return writeText(p, WNumber::toWstring(v), true); }
bool RWOperator::write(const wchar_t* p, short v) { return writeText(p, WNumber::toWstring(v), true); }

} // namespace beacon
