/*
 * Keeps the locale objects in function statics, made on first use and never freed, and switches
 * the calling thread's locale through uselocale.
 */
#include "common/platform/c_locale.h"

#include <cwchar>

namespace velm::platform {

locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

int collateText(const std::wstring& left, const std::wstring& right)
{
    static const locale_t locale = [] {
        const locale_t pinned = newlocale(LC_COLLATE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return pinned != static_cast<locale_t>(nullptr) ? pinned : cLocale();
    }();
    return wcscoll_l(left.c_str(), right.c_str(), locale);
}

CLocaleScope::CLocaleScope() : m_previous(uselocale(cLocale())) {}

CLocaleScope::~CLocaleScope()
{
    // Must run on the thread that made the scope; nested scopes unwind in reverse order.
    uselocale(m_previous);
}

} // namespace velm::platform
