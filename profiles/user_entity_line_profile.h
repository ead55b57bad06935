#pragma once

// User objects drawn as a polyline through their "coordinates" ("user_entity_line"). Lines of one
// style, zooms and status share one line category whose model parameters carry the style.

#include "common/rovenna_export.h"
#include "kanagom/usr_object_loose.h"
#include "profiles/user_entity_core_profile.h"

#include <compare>
#include <map>
#include <string>
#include <vector>

class ROVENNA_EXPORT UserEntityLineProfile : public UserEntityCoreProfile {
public:
    // The style key of a line category; an end or join word that is not listed counts as -1.
    struct TLineModelAttributes {
        unsigned m_fillColor = 0;
        unsigned m_frameColor = 0;
        unsigned m_styleColor = 0;
        std::string m_stylePattern;
        int m_endType = -1;
        int m_joinType = -1;
        unsigned m_lineWidth = 0;
        unsigned m_lineWidthMin = 0;
        unsigned m_sizeShrinking = 0;

        auto operator<=>(const TLineModelAttributes&) const = default;
    };

    UserEntityLineProfile(kanagom::tube* base, HighlightsProfile* highlights);
    UserEntityLineProfile(const UserEntityLineProfile& other);
    UserEntityLineProfile& operator=(const UserEntityLineProfile& other);
    ~UserEntityLineProfile() override;

    std::string name() const override;
    using UserEntityCoreProfile::actionDo;
    bool actionDo(kanagom::usrObject& object, int action, const kanagom::attrSet* params) override;
    bool actIsEnabled(kanagom::usrObject& object, int action) const override;
    void modelDestroyed(unsigned category) override;
    bool createCategory(kanagom::usrObject& object) override;
    bool createEntity(const kanagom::usrObject& object) const override;
    void createMapEntities(unsigned category, const std::vector<kanagom::usrObject>& objects) const override;

    // The style of an existing line model of the map, read back through "model_param".
    kanagom::usrObjectLoose lineModelAttributes(unsigned first, unsigned second) const;

    static TLineModelAttributes lineModelKey(const kanagom::usrObject& object);
    // Forgets every line category; for tests, with resetCategories.
    static void resetModels();

protected:
    using LineDo = bool (UserEntityLineProfile::*)(kanagom::usrObject&, const kanagom::attrSet*);
    using LineEnabled = bool (UserEntityLineProfile::*)(kanagom::usrObject&) const;

    int m_baseActionCount;
    std::vector<LineEnabled> m_actIsEnabledTable;
    std::vector<LineDo> m_actionDoTable;

    static const char* const m_lineEndTypeValues;
    static const char* const m_lineJoinTypeValues;
    static std::multimap<TLineModelAttributes, unsigned> m_lineAttributes2ModelsIDs;
};
