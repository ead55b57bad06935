#include "common/platform/registry.h"

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

namespace velm::platform {

namespace {

std::string_view trim(std::string_view s)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

bool fileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

std::string registryStorePath()
{
    if (const char* explicitPath = std::getenv("ORBISK_REGISTRY"); explicitPath && *explicitPath)
        return explicitPath;
    std::string configHome;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        configHome = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        configHome = std::string(home) + "/.config";
    if (!configHome.empty()) {
        std::string user = configHome + "/velmora/registry.ini";
        if (fileExists(user))
            return user;
    }
    return "/etc/xdg/velmora/registry.ini";
}

RegistryRead readRegistryValue(std::string_view keyPath, std::string_view valueName, std::size_t capacity)
{
    RegistryRead result;
    result.storePath = registryStorePath();
    std::ifstream in(result.storePath, std::ios::binary);
    if (!in)
        return result;

    result.status = RegistryStatus::NoKey;
    bool inKey = false;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::string_view text = line;
        if (number == 1 && text.substr(0, 3) == "\xEF\xBB\xBF")
            text.remove_prefix(3);
        text = trim(text);
        if (text.empty() || text.front() == ';' || text.front() == '#')
            continue;
        if (text.front() == '[') {
            if (text.back() != ']') {
                result.malformed.push_back("line " + std::to_string(number) + ": " + std::string(text));
                inKey = false;
                continue;
            }
            inKey = equalsIgnoringCase(trim(text.substr(1, text.size() - 2)), keyPath);
            if (inKey && result.status == RegistryStatus::NoKey)
                result.status = RegistryStatus::NoValue;
            continue;
        }
        const auto equals = text.find('=');
        if (equals == std::string_view::npos) {
            result.malformed.push_back("line " + std::to_string(number) + ": " + std::string(text));
            continue;
        }
        if (!inKey || result.status == RegistryStatus::Found || result.status == RegistryStatus::TooLong)
            continue;
        if (!equalsIgnoringCase(trim(text.substr(0, equals)), valueName))
            continue;
        std::string_view value = trim(text.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.size() + 1 > capacity) {
            result.status = RegistryStatus::TooLong;
            continue;
        }
        result.status = RegistryStatus::Found;
        result.value = std::string(value);
    }
    return result;
}

} // namespace velm::platform
