#include "profiles/user_entity_icon_profile.h"

#include "profiles/src/own_actions.h"

#include <algorithm>

using namespace kanagom;
using user_entity::mapIds;
using user_entity::read;

std::multimap<std::wstring, unsigned> UserEntityIconProfile::m_iconPath2ModelsIDs;

namespace {

const _attr_dscr kIconAttributes[] = {
    {"icon_file_path", atFilePath, L"Icon file path", L"Icon file path", 256, nullptr, true, L"", true},
    {"position", atCoord, nullptr, L"Icon position in geographical coordinates (WGS84)", -1, nullptr, false, L"", true},
    {nullptr, atNull, nullptr, nullptr, 0, nullptr, false, nullptr, false},
};

const _action_dscr kIconActions[] = {
    {"set_icon_file_path", "EffectorMeat", L"Set icon file path", L"Set icon file path"},
    {"set_position", "EffectorMeat", L"Set position", L"Set icon position"},
    {nullptr, nullptr, nullptr, nullptr},
};

} // namespace

UserEntityIconProfile::UserEntityIconProfile(tube* base, HighlightsProfile* highlights)
    : UserEntityCoreProfile(base, highlights), m_baseActionCount(0)
{
    // The core is a virtual base: a class derived further constructs it without arguments.
    setBase(base);
    setHighlightsProfile(highlights);
    UserEntityIconProfile::init();
}

UserEntityIconProfile::UserEntityIconProfile() : m_baseActionCount(0) {}
UserEntityIconProfile::UserEntityIconProfile(const UserEntityIconProfile& other) = default;
UserEntityIconProfile& UserEntityIconProfile::operator=(const UserEntityIconProfile& other) = default;
UserEntityIconProfile::~UserEntityIconProfile() = default;

std::string UserEntityIconProfile::name() const
{
    return "user_entity_icon";
}

void UserEntityIconProfile::init()
{
    UserEntityCoreProfile::init();
    m_baseActionCount = numOfActions();
    parse_dscr(kIconAttributes, kIconActions, true);
    using Self = UserEntityIconProfile;
    const std::pair<const char*, IconDo> rows[] = {
        {"set_icon_file_path", &Self::action_setIconFilePath},
        {"set_position", &Self::action_setPosition},
    };
    user_entity::setOwnEntries(*this, m_actionDoTable, m_actIsEnabledTable, rows, &Self::action_isMeatEnabled);
}

void UserEntityIconProfile::resetModels()
{
    m_iconPath2ModelsIDs.clear();
}

bool UserEntityIconProfile::actionDo(int, const attrSet*)
{
    return false;
}

bool UserEntityIconProfile::actionDo(usrObject& object, int action, const attrSet* params)
{
    return user_entity::ownActionDo(*this, m_actionDoTable, m_baseActionCount, object, action, params,
                                    [&] { return UserEntityCoreProfile::actionDo(object, action, params); });
}

bool UserEntityIconProfile::actIsEnabled(usrObject& object, int action) const
{
    return user_entity::ownActIsEnabled(*this, m_actIsEnabledTable, m_baseActionCount, object, action,
                                        [&] { return UserEntityCoreProfile::actIsEnabled(object, action); });
}

bool UserEntityIconProfile::action_isMeatEnabled(usrObject&) const
{
    return hasMeat();
}

void UserEntityIconProfile::modelDestroyed(unsigned category)
{
    user_entity::forgetCategory(m_iconPath2ModelsIDs, category);
}

bool UserEntityIconProfile::createCategory(usrObject& object)
{
    if (!hasMeat())
        return false;
    RedrawBlocker bracket(*this);
    const std::wstring path = read(&object, "icon_file_path", std::wstring());
    return placeInCategory(object, m_iconPath2ModelsIDs, path, dmIcon, placementOf(object),
                           [&path](ModelParams& params) {
                               params.emplace_back("filename", path);
                               params.emplace_back("size_shrinking", L"10");
                               params.emplace_back("scale", L"70");
                               params.emplace_back("scale_min", L"40");
                           });
}

bool UserEntityIconProfile::createEntity(const usrObject& object) const
{
    const auto& names = object.getNames();
    const auto found = names.find("position");
    const attribute position = found == names.end() ? attribute(TmPoint<int>(0, 0)) : object.attrc(found->second);
    return addEntries(object, dmIcon, "add_entity_pict", {&position});
}

void UserEntityIconProfile::createMapEntities(unsigned category, const std::vector<usrObject>& objects) const
{
    addShownEntities(category, dmIcon, objects, "add_entities_pict");
}

bool UserEntityIconProfile::action_setIconFilePath(usrObject& object, const attrSet* params)
{
    return restyle(object, params, "icon_file_path", dmIcon,
                   [this](usrObject& target) { return UserEntityIconProfile::createCategory(target); });
}

bool UserEntityIconProfile::action_setPosition(usrObject& object, const attrSet* params)
{
    if (!params || !params->getNames().count("position"))
        return false;
    if (read(&object, "position", TmPoint<int>()) == params->attrc("position").value(TmPoint<int>()))
        return true;
    RedrawBlocker bracket(*this);
    const bool visible = read(&object, "status", 2) > 1;
    if (visible)
        action_hide(object, nullptr);
    copyParameter(object, params, "position");
    return visible ? action_show(object, nullptr) : true;
}
