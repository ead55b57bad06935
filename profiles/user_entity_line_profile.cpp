#include "profiles/user_entity_line_profile.h"

#include "common/colour.h"
#include "common/number.h"
#include "common/transcoder.h"
#include "profiles/src/own_actions.h"

using namespace kanagom;
using user_entity::read;

const char* const UserEntityLineProfile::m_lineEndTypeValues = "round,square,trapezium,flat";
const char* const UserEntityLineProfile::m_lineJoinTypeValues = "round,bevel,miter";
std::multimap<UserEntityLineProfile::TLineModelAttributes, unsigned> UserEntityLineProfile::m_lineAttributes2ModelsIDs;

namespace {

const _attr_dscr kLineAttributes[] = {
    {"coordinates", atCoordArray, nullptr, L"Line points", -1, nullptr, false, L"", true},
    {"fill_color", atUint, nullptr, L"Line fill color", -1, nullptr, false, L"16777215", true},
    {"frame_color", atUint, nullptr, L"Line border color", -1, nullptr, false, L"16777215", true},
    {"style_color", atUint, nullptr, L"Line style color", -1, nullptr, false, L"16777215", true},
    {"style_pattern", atString, nullptr, L"Line style pattern", -1, nullptr, false, L"", true},
    {"end_type", atEnum, nullptr, L"Line end type", -1, "round,square,trapezium,flat", false, L"", true},
    {"join_type", atEnum, nullptr, L"Line join type", -1, "round,bevel,miter", false, L"", true},
    {"line_width", atUint, nullptr, L"Line width", -1, nullptr, false, L"5", true},
    {"line_width_min", atUint, nullptr, L"Line minimal width", -1, nullptr, false, L"1", true},
    {"size_shrinking", atUint, nullptr, L"Line size shrinking", -1, nullptr, false, L"0", true},
    {nullptr, atNull, nullptr, nullptr, 0, nullptr, false, nullptr, false},
};

const char* const kEndTypes[] = {"round", "square", "trapezium", "flat"};
const char* const kJoinTypes[] = {"round", "bevel", "miter"};

template <std::size_t N> int wordNumber(const char* const (&words)[N], const std::string& word)
{
    for (std::size_t i = 0; i < N; ++i)
        if (word == words[i])
            return static_cast<int>(i);
    return -1;
}

template <std::size_t N> const char* numberWord(const char* const (&words)[N], int number)
{
    return number >= 0 && static_cast<std::size_t>(number) < N ? words[number] : nullptr;
}

std::wstring colourText(unsigned value)
{
    return velm::Colour(value).print();
}

} // namespace

UserEntityLineProfile::UserEntityLineProfile(tube* base, HighlightsProfile* highlights)
    : UserEntityCoreProfile(base, highlights), m_baseActionCount(numOfActions())
{
    appendAttributes(kLineAttributes);
    user_entity::growTables(m_actionDoTable, m_actIsEnabledTable, numOfActions());
}

UserEntityLineProfile::UserEntityLineProfile(const UserEntityLineProfile& other) = default;
UserEntityLineProfile& UserEntityLineProfile::operator=(const UserEntityLineProfile& other) = default;
UserEntityLineProfile::~UserEntityLineProfile() = default;

std::string UserEntityLineProfile::name() const
{
    return "user_entity_line";
}

bool UserEntityLineProfile::actionDo(usrObject& object, int action, const attrSet* params)
{
    return user_entity::ownActionDo(*this, m_actionDoTable, m_baseActionCount, object, action, params,
                                    [&] { return UserEntityCoreProfile::actionDo(object, action, params); });
}

bool UserEntityLineProfile::actIsEnabled(usrObject& object, int action) const
{
    return user_entity::ownActIsEnabled(*this, m_actIsEnabledTable, m_baseActionCount, object, action,
                                        [&] { return UserEntityCoreProfile::actIsEnabled(object, action); });
}

void UserEntityLineProfile::resetModels()
{
    m_lineAttributes2ModelsIDs.clear();
}

void UserEntityLineProfile::modelDestroyed(unsigned category)
{
    user_entity::forgetCategory(m_lineAttributes2ModelsIDs, category);
}

UserEntityLineProfile::TLineModelAttributes UserEntityLineProfile::lineModelKey(const usrObject& object)
{
    TLineModelAttributes key;
    key.m_fillColor = read(&object, "fill_color", 0u);
    key.m_frameColor = read(&object, "frame_color", 0u);
    key.m_styleColor = read(&object, "style_color", 0u);
    key.m_stylePattern = read(&object, "style_pattern", std::string());
    key.m_endType = wordNumber(kEndTypes, read(&object, "end_type", std::string()));
    key.m_joinType = wordNumber(kJoinTypes, read(&object, "join_type", std::string()));
    key.m_lineWidth = read(&object, "line_width", 0u);
    key.m_lineWidthMin = read(&object, "line_width_min", 0u);
    key.m_sizeShrinking = read(&object, "size_shrinking", 0u);
    return key;
}

bool UserEntityLineProfile::createCategory(usrObject& object)
{
    if (!hasMeat())
        return false;
    RedrawBlocker bracket(*this);
    const TLineModelAttributes key = lineModelKey(object);
    return placeInCategory(object, m_lineAttributes2ModelsIDs, key, dmLine, placementOf(object),
                           [&key](ModelParams& params) {
                               params.emplace_back("fill_color", colourText(key.m_fillColor));
                               params.emplace_back("frame_color", colourText(key.m_frameColor));
                               params.emplace_back("style_color", colourText(key.m_styleColor));
                               params.emplace_back("style_pattern", velm::Transcoder::unicode(key.m_stylePattern));
                               // A word the style does not know leaves the map's own setting.
                               if (const char* word = numberWord(kEndTypes, key.m_endType))
                                   params.emplace_back("end_type", velm::Transcoder::unicode(word));
                               if (const char* word = numberWord(kJoinTypes, key.m_joinType))
                                   params.emplace_back("join_type", velm::Transcoder::unicode(word));
                               params.emplace_back("line_width", velm::WNumber::toWstring(key.m_lineWidth));
                               params.emplace_back("line_width_min", velm::WNumber::toWstring(key.m_lineWidthMin));
                               params.emplace_back("size_shrinking", velm::WNumber::toWstring(key.m_sizeShrinking));
                           });
}

bool UserEntityLineProfile::createEntity(const usrObject& object) const
{
    return createShapeEntities(object);
}

// Every object is added, whatever its status: a hidden one sits in a hidden category.
void UserEntityLineProfile::createMapEntities(unsigned, const std::vector<usrObject>& objects) const
{
    for (const usrObject& object : objects)
        createShapeEntities(object);
}

usrObjectLoose UserEntityLineProfile::lineModelAttributes(unsigned first, unsigned second) const
{
    static const char* const names[] = {"fill_color", "frame_color", "style_color",    "style_pattern", "end_type",
                                        "join_type",  "line_width",  "line_width_min", "size_shrinking"};
    const attribute firstIn(first);
    const attribute secondIn(second);
    std::map<std::string, std::wstring> texts;
    for (const char* parameter : names) {
        const attribute name(parameter);
        attribute value(atWstring);
        texts[parameter] = meat("model_param", {&firstIn, &secondIn, &name}, {&value}) ? value.value(L"") : L"";
    }
    usrObjectLoose style;
    style.attr("end_type").setAllowedValues(m_lineEndTypeValues);
    style.attr("join_type").setAllowedValues(m_lineJoinTypeValues);
    const velm::Colour fallback(16777215u);
    for (const char* colour : {"fill_color", "frame_color", "style_color"})
        style.attr(colour) = velm::Colour(texts[colour].c_str(), fallback).value();
    style.attr("style_pattern") = velm::Transcoder::codepage(texts["style_pattern"]);
    // A word the map does not list leaves the first allowed one selected.
    if (wordNumber(kEndTypes, velm::Transcoder::codepage(texts["end_type"])) >= 0)
        style.attr("end_type") = velm::Transcoder::codepage(texts["end_type"]);
    if (wordNumber(kJoinTypes, velm::Transcoder::codepage(texts["join_type"])) >= 0)
        style.attr("join_type") = velm::Transcoder::codepage(texts["join_type"]);
    for (const char* number : {"line_width", "line_width_min", "size_shrinking"})
        style.attr(number) = velm::WNumber::toUnsignedInt(texts[number], velm::WNumber::Decimal);
    return style;
}
