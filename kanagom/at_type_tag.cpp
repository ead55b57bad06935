#include "kanagom/at_type_tag.h"

#include <map>

namespace kanagom {

atTypeTag typeTagByName(const std::string& text)
{
    // Array types answer to both "x[]" and "x_array".
    static const std::map<std::string, atTypeTag> names = [] {
        std::map<std::string, atTypeTag> m = {
            {"null", atNull},     {"uint", atUint},       {"int", atInt},       {"ushort", atUshort},
            {"short", atShort},   {"bool", atBool},       {"double", atDouble}, {"enum", atEnum},
            {"string", atString}, {"wstring", atWstring}, {"coord", atCoord},   {"object", atObject},
            {"mpvids", atMpvIds}, {"rtgids", atRtgIds},   {"dbsids", atDbsIds}, {"mpvidsex", atMpvIdsEx},
        };
        const std::pair<const char*, atTypeTag> arrays[] = {
            {"uint", atUintArray},     {"int", atIntArray},           {"ushort", atUshortArray},
            {"short", atShortArray},   {"bool", atBoolArray},         {"double", atDoubleArray},
            {"string", atStringArray}, {"wstring", atWstringArray},   {"coord", atCoordArray},
            {"object", atObjectArray}, {"mpvids", atMpvIdsArray},     {"rtgids", atRtgIdsArray},
            {"dbsids", atDbsIdsArray}, {"mpvidsex", atMpvIdsExArray},
        };
        for (const auto& [base, tag] : arrays) {
            m[std::string(base) + "[]"] = tag;
            m[std::string(base) + "_array"] = tag;
        }
        return m;
    }();
    const auto found = names.find(text);
    return found == names.end() ? atNull : found->second;
}

} // namespace kanagom
