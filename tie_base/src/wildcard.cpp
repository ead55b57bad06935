#include "tie_base/wildcard.h"

namespace tie_engine {

wildcard::wildcard() = default;
wildcard::wildcard(std::uint32_t id) : tie::predicate(id) {}
wildcard::wildcard(const wildcard& other) = default;

wildcard& wildcard::operator=(const wildcard& other)
{
    tie::predicate::operator=(other);
    return *this;
}

wildcard::~wildcard() = default;

tie::_nodeType wildcard::type() const { return tie::_wildcard; }

std::wstring wildcard::toText() const { return L"*"; }

} // namespace tie_engine
