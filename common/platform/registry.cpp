#include "common/platform/registry.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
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
    const std::string storePath = registryStorePath();
    std::ifstream in(storePath, std::ios::binary);
    if (!in) {
        RegistryRead result;
        result.storePath = storePath;
        return result;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    RegistryRead result = parseRegistryText(text, keyPath, valueName, capacity);
    result.storePath = storePath;
    return result;
}

RegistryRead parseRegistryText(std::string_view text, std::string_view keyPath, std::string_view valueName,
                               std::size_t capacity)
{
    RegistryRead result;
    result.status = RegistryStatus::NoKey;
    bool inKey = false;
    int number = 0;
    while (!text.empty()) {
        ++number;
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (number == 1 && line.substr(0, 3) == "\xEF\xBB\xBF")
            line.remove_prefix(3);
        line = trim(line);
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            if (line.back() != ']') {
                result.malformed.push_back("line " + std::to_string(number) + ": " + std::string(line.substr(0, 200)));
                inKey = false;
                continue;
            }
            inKey = equalsIgnoringCase(trim(line.substr(1, line.size() - 2)), keyPath);
            if (inKey && result.status == RegistryStatus::NoKey)
                result.status = RegistryStatus::NoValue;
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            result.malformed.push_back("line " + std::to_string(number) + ": " + std::string(line.substr(0, 200)));
            continue;
        }
        if (!inKey || result.status == RegistryStatus::Found || result.status == RegistryStatus::TooLong)
            continue;
        if (!equalsIgnoringCase(trim(line.substr(0, equals)), valueName))
            continue;
        std::string_view value = trim(line.substr(equals + 1));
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
