/*
 * Collects the error texts shapelib reports, one per thread, for the parsers to pick up after a
 * failed call, and finds the sibling files of a shapefile set.
 */
#include "import/shapelib_hooks.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace meatparser_private {

namespace {

thread_local std::string t_lastError;

void keepError(const char* message)
{
    // A newer report replaces the older one. Null becomes an empty text, since a std::string
    // cannot be assigned from null.
    t_lastError = message ? message : "";
}

SAHooks makeHooks()
{
    SAHooks hooks;
    SASetupDefaultHooks(&hooks);
    hooks.Error = keepError;
    return hooks;
}

} // namespace

SAHooks* shapelibHooks()
{
    static SAHooks hooks = makeHooks();
    return &hooks;
}

std::string takeShapelibError()
{
    std::string text;
    text.swap(t_lastError);
    return text;
}

std::string setMember(const std::string& path, const std::string& lowerExtension)
{
    const auto dot = path.find_last_of('.');
    const auto slash = path.find_last_of('/');
    // A dot before the last slash belongs to a folder: "/maps.d/roads" keeps its whole text as the
    // base.
    const std::string base =
        dot == std::string::npos || (slash != std::string::npos && dot < slash) ? path : path.substr(0, dot);
    std::string upper = lowerExtension;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    std::error_code error;
    if (!std::filesystem::exists(base + lowerExtension, error) && std::filesystem::exists(base + upper, error))
        return base + upper;
    return base + lowerExtension;
}

} // namespace meatparser_private
