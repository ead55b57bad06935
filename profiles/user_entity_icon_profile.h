#pragma once

// User objects drawn as a picture from an icon file at "position" ("user_entity_icon"). Icons
// with the same file, zooms and status share one picture category.
//
// The core is a virtual base, so that the icon-and-text profile holds one core for both parts.

#include "common/rovenna_export.h"
#include "profiles/user_entity_core_profile.h"

#include <map>
#include <string>
#include <vector>

class ROVENNA_EXPORT UserEntityIconProfile : public virtual UserEntityCoreProfile {
public:
    UserEntityIconProfile(kanagom::tube* base, HighlightsProfile* highlights);
    UserEntityIconProfile();
    UserEntityIconProfile(const UserEntityIconProfile& other);
    UserEntityIconProfile& operator=(const UserEntityIconProfile& other);
    ~UserEntityIconProfile() override;

    std::string name() const override;
    bool actionDo(int action, const kanagom::attrSet* params) override;
    bool actionDo(kanagom::usrObject& object, int action, const kanagom::attrSet* params) override;
    bool actIsEnabled(kanagom::usrObject& object, int action) const override;
    void init() override;
    void modelDestroyed(unsigned category) override;
    bool createCategory(kanagom::usrObject& object) override;
    bool createEntity(const kanagom::usrObject& object) const override;
    void createMapEntities(unsigned category, const std::vector<kanagom::usrObject>& objects) const override;

    // Forgets every icon category; for tests, with resetCategories.
    static void resetModels();

protected:
    using IconDo = bool (UserEntityIconProfile::*)(kanagom::usrObject&, const kanagom::attrSet*);
    using IconEnabled = bool (UserEntityIconProfile::*)(kanagom::usrObject&) const;

    bool action_setIconFilePath(kanagom::usrObject& object, const kanagom::attrSet* params);
    bool action_setPosition(kanagom::usrObject& object, const kanagom::attrSet* params);
    bool action_isMeatEnabled(kanagom::usrObject& object) const;

    int m_baseActionCount;
    std::vector<IconEnabled> m_actIsEnabledTable;
    std::vector<IconDo> m_actionDoTable;

    static std::multimap<std::wstring, unsigned> m_iconPath2ModelsIDs;
};
