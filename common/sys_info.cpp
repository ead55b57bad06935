/*
 * Fetches text values of the current configuration set from the platform's registry store. The
 * product id held by g_sys picks the key, which is built anew on each read; names go down to the
 * platform layer as UTF-8 and the value comes back widened.
 */
#include "common/sys_info.h"

#include "common/log_file.h"
#include "common/platform/registry.h"
#include "common/unicode.h"

velm::SysInfo g_sys;

namespace velm {

// A null id counts as no id, because a null pointer cannot be assigned to a std::wstring.
void SysInfo::setDefaultProductId(const wchar_t* productId) { m_productId = productId ? productId : L""; }

std::wstring SysInfo::keyPath() const { return L"SOFTWARE\\Velmora\\Set\\" + m_productId; }

std::wstring SysInfo::readProductKey(const wchar_t* valueName) const
{
    if (!valueName)
        return {};
    const std::wstring key = keyPath();
    const platform::RegistryRead read =
        platform::readRegistryValue(unicode::toUtf8(key), unicode::toUtf8(valueName), kValueCapacity);
    const std::wstring store = unicode::fromUtf8(read.storePath);
    for (const std::string& line : read.malformed)
        g_log.warning(false, L"registry store '%ls': malformed %hs", store.c_str(), line.c_str());
    switch (read.status) {
    case platform::RegistryStatus::Found:
        return unicode::fromUtf8(read.value);
    case platform::RegistryStatus::NoStore:
        g_log.warning(false, L"registry store '%ls' cannot be read; '%ls' of '%ls' is empty", store.c_str(),
                      valueName, key.c_str());
        break;
    case platform::RegistryStatus::TooLong:
        g_log.warning(false, L"registry value '%ls' of '%ls' is too long", valueName, key.c_str());
        break;
    // A missing key or value is an ordinary outcome, so it gives the empty text without a warning.
    case platform::RegistryStatus::NoKey:
    case platform::RegistryStatus::NoValue:
        break;
    }
    return {};
}

} // namespace velm
