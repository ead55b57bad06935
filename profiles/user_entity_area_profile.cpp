#include "profiles/user_entity_area_profile.h"

#include "common/colour.h"
#include "common/number.h"
#include "profiles/src/own_actions.h"

using namespace kanagom;
using user_entity::read;

std::multimap<UserEntityAreaProfile::TAreaModelAttributes, unsigned> UserEntityAreaProfile::m_areaAttributes2ModelsIDs;

namespace {

const _attr_dscr kAreaAttributes[] = {
    {"coordinates", atCoordArray, nullptr, L"Area points", -1, nullptr, false, L"", true},
    {"fill_color", atUint, nullptr, L"Area fill color", -1, nullptr, false, L"16777215", true},
    {"frame_color", atUint, nullptr, L"Area border color", -1, nullptr, false, L"16777215", true},
    {"style_color", atUint, nullptr, L"Area style color", -1, nullptr, false, L"16777215", true},
    {"style_pattern", atWstring, nullptr, L"Area style pattern", -1, nullptr, false, L"", true},
    {"opacity", atUint, nullptr, L"Area opacity", -1, nullptr, false, L"255", true},
    {nullptr, atNull, nullptr, nullptr, 0, nullptr, false, nullptr, false},
};

std::wstring colourText(unsigned value)
{
    return velm::Colour(value).print();
}

} // namespace

UserEntityAreaProfile::UserEntityAreaProfile(tube* base, HighlightsProfile* highlights)
    : UserEntityCoreProfile(base, highlights), m_baseActionCount(numOfActions())
{
    appendAttributes(kAreaAttributes);
    user_entity::growTables(m_actionDoTable, m_actIsEnabledTable, numOfActions());
}

UserEntityAreaProfile::UserEntityAreaProfile(const UserEntityAreaProfile& other) = default;
UserEntityAreaProfile& UserEntityAreaProfile::operator=(const UserEntityAreaProfile& other) = default;
UserEntityAreaProfile::~UserEntityAreaProfile() = default;

std::string UserEntityAreaProfile::name() const
{
    return "user_entity_area";
}

bool UserEntityAreaProfile::actionDo(usrObject& object, int action, const attrSet* params)
{
    return user_entity::ownActionDo(*this, m_actionDoTable, m_baseActionCount, object, action, params,
                                    [&] { return UserEntityCoreProfile::actionDo(object, action, params); });
}

bool UserEntityAreaProfile::actIsEnabled(usrObject& object, int action) const
{
    return user_entity::ownActIsEnabled(*this, m_actIsEnabledTable, m_baseActionCount, object, action,
                                        [&] { return UserEntityCoreProfile::actIsEnabled(object, action); });
}

void UserEntityAreaProfile::resetModels()
{
    m_areaAttributes2ModelsIDs.clear();
}

void UserEntityAreaProfile::modelDestroyed(unsigned category)
{
    user_entity::forgetCategory(m_areaAttributes2ModelsIDs, category);
}

UserEntityAreaProfile::TAreaModelAttributes UserEntityAreaProfile::areaModelKey(const usrObject& object)
{
    TAreaModelAttributes key;
    key.m_fillColor = read(&object, "fill_color", 0u);
    key.m_frameColor = read(&object, "frame_color", 0u);
    key.m_styleColor = read(&object, "style_color", 0u);
    key.m_stylePattern = read(&object, "style_pattern", std::wstring());
    key.m_opacity = read(&object, "opacity", 255u);
    return key;
}

bool UserEntityAreaProfile::createCategory(usrObject& object)
{
    if (!hasMeat())
        return false;
    RedrawBlocker bracket(*this);
    const TAreaModelAttributes key = areaModelKey(object);
    return placeInCategory(object, m_areaAttributes2ModelsIDs, key, dmArea, placementOf(object),
                           [&key](ModelParams& params) {
                               params.emplace_back("fill_color", colourText(key.m_fillColor));
                               params.emplace_back("frame_color", colourText(key.m_frameColor));
                               params.emplace_back("style_color", colourText(key.m_styleColor));
                               params.emplace_back("style_pattern", key.m_stylePattern);
                               params.emplace_back("opacity", velm::WNumber::toWstring(key.m_opacity));
                           });
}

bool UserEntityAreaProfile::createEntity(const usrObject& object) const
{
    return createShapeEntities(object);
}

// Every object is added, whatever its status: a hidden one sits in a hidden category.
void UserEntityAreaProfile::createMapEntities(unsigned, const std::vector<usrObject>& objects) const
{
    for (const usrObject& object : objects)
        createShapeEntities(object);
}
