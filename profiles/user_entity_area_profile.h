#pragma once

// User objects drawn as a filled polygon of their "coordinates" ("user_entity_area"). Areas of
// one style, zooms and status share one area category whose model parameters carry the style.

#include "common/rovenna_export.h"
#include "profiles/user_entity_core_profile.h"

#include <compare>
#include <map>
#include <string>
#include <vector>

class ROVENNA_EXPORT UserEntityAreaProfile : public UserEntityCoreProfile {
public:
    // The style key of an area category.
    struct TAreaModelAttributes {
        unsigned m_fillColor = 0;
        unsigned m_frameColor = 0;
        unsigned m_styleColor = 0;
        std::wstring m_stylePattern;
        unsigned m_opacity = 255;

        auto operator<=>(const TAreaModelAttributes&) const = default;
    };

    UserEntityAreaProfile(kanagom::tube* base, HighlightsProfile* highlights);
    UserEntityAreaProfile(const UserEntityAreaProfile& other);
    UserEntityAreaProfile& operator=(const UserEntityAreaProfile& other);
    ~UserEntityAreaProfile() override;

    std::string name() const override;
    using UserEntityCoreProfile::actionDo;
    bool actionDo(kanagom::usrObject& object, int action, const kanagom::attrSet* params) override;
    bool actIsEnabled(kanagom::usrObject& object, int action) const override;
    void modelDestroyed(unsigned category) override;
    bool createCategory(kanagom::usrObject& object) override;
    bool createEntity(const kanagom::usrObject& object) const override;
    void createMapEntities(unsigned category, const std::vector<kanagom::usrObject>& objects) const override;

    static TAreaModelAttributes areaModelKey(const kanagom::usrObject& object);
    // Forgets every area category; for tests, with resetCategories.
    static void resetModels();

protected:
    using AreaDo = bool (UserEntityAreaProfile::*)(kanagom::usrObject&, const kanagom::attrSet*);
    using AreaEnabled = bool (UserEntityAreaProfile::*)(kanagom::usrObject&) const;

    int m_baseActionCount;
    std::vector<AreaEnabled> m_actIsEnabledTable;
    std::vector<AreaDo> m_actionDoTable;

    static std::multimap<TAreaModelAttributes, unsigned> m_areaAttributes2ModelsIDs;
};
