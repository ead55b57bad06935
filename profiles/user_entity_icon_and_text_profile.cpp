#include "profiles/user_entity_icon_and_text_profile.h"

#include "profiles/src/own_actions.h"

using namespace kanagom;

// The core comes first by its default constructor; each part's constructor then runs its init
// on it, and with the tube and the highlights in place both run once more, so that the tables
// know every action of both parts.
UserEntityIconAndTextProfile::UserEntityIconAndTextProfile(tube* base, HighlightsProfile* highlights)
    : UserEntityCoreProfile(), UserEntityIconProfile(base, highlights), UserEntityTextProfile(base, highlights)
{
    setBase(base);
    setHighlightsProfile(highlights);
    UserEntityIconProfile::init();
    UserEntityTextProfile::init();
}

UserEntityIconAndTextProfile::UserEntityIconAndTextProfile(const UserEntityIconAndTextProfile& other) = default;
UserEntityIconAndTextProfile&
UserEntityIconAndTextProfile::operator=(const UserEntityIconAndTextProfile& other) = default;
UserEntityIconAndTextProfile::~UserEntityIconAndTextProfile() = default;

std::string UserEntityIconAndTextProfile::name() const
{
    return "user_entity_icon_and_text";
}

void UserEntityIconAndTextProfile::init()
{
    UserEntityIconProfile::init();
    UserEntityTextProfile::init();
}

bool UserEntityIconAndTextProfile::actionDo(int, const attrSet*)
{
    return false;
}

bool UserEntityIconAndTextProfile::actionDo(usrObject& object, int action, const attrSet* params)
{
    const bool icon = user_entity::hasEntry(UserEntityIconProfile::m_actionDoTable, action);
    const bool text = user_entity::hasEntry(UserEntityTextProfile::m_actionDoTable, action);
    if (!icon && !text)
        return UserEntityCoreProfile::actionDo(object, action, params);
    bool result = true;
    if (icon)
        result = (this->*UserEntityIconProfile::m_actionDoTable[action])(object, params);
    if (text)
        result = (this->*UserEntityTextProfile::m_actionDoTable[action])(object, params) && result;
    return result;
}

bool UserEntityIconAndTextProfile::actIsEnabled(usrObject& object, int action) const
{
    return UserEntityIconProfile::actIsEnabled(object, action) || UserEntityTextProfile::actIsEnabled(object, action);
}

void UserEntityIconAndTextProfile::modelDestroyed(unsigned category)
{
    UserEntityIconProfile::modelDestroyed(category);
    UserEntityTextProfile::modelDestroyed(category);
}

bool UserEntityIconAndTextProfile::createCategory(usrObject& object)
{
    return UserEntityIconProfile::createCategory(object) && UserEntityTextProfile::createCategory(object);
}

bool UserEntityIconAndTextProfile::createEntity(const usrObject& object) const
{
    return UserEntityIconProfile::createEntity(object) && UserEntityTextProfile::createEntity(object);
}

void UserEntityIconAndTextProfile::createMapEntities(unsigned category, const std::vector<usrObject>& objects) const
{
    UserEntityIconProfile::createMapEntities(category, objects);
    UserEntityTextProfile::createMapEntities(category, objects);
}
