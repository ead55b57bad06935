#pragma once

// User objects drawn as a text label at "position" ("user_entity_text"): the label is built from
// the object's name and description; font size, alignment, surround and colours make its style,
// and labels of one style, zooms and status share one text category.
//
// The core is a virtual base, so that the icon-and-text profile holds one core for both parts.

#include "common/rovenna_export.h"
#include "profiles/user_entity_core_profile.h"

#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class ROVENNA_EXPORT UserEntityTextProfile : public virtual UserEntityCoreProfile {
public:
    // The style key of a text category. The alignment flags pack the horizontal alignment in
    // bits 24-25 (1 left, 2 center, 3 right), the vertical in 26-27 (1 top, 2 middle, 3 bottom)
    // and the surround in 28-30 (1 none, 2 box, 3 outline, 4 bubble3D); an unknown word adds
    // nothing.
    struct TTextModelAttributes {
        std::uint32_t m_fontSize = 0;
        std::uint32_t m_sizeShrinking = 0;
        std::uint32_t m_alignmentFlags = 0;
        std::uint32_t m_textColor = 0;
        std::uint32_t m_fillColor = 0;
        std::uint32_t m_frameColor = 0;

        auto operator<=>(const TTextModelAttributes&) const = default;
    };

    UserEntityTextProfile(kanagom::tube* base, HighlightsProfile* highlights);
    UserEntityTextProfile();
    UserEntityTextProfile(const UserEntityTextProfile& other);
    UserEntityTextProfile& operator=(const UserEntityTextProfile& other);
    ~UserEntityTextProfile() override;

    std::string name() const override;
    bool actionDo(int action, const kanagom::attrSet* params) override;
    bool actionDo(kanagom::usrObject& object, int action, const kanagom::attrSet* params) override;
    bool actIsEnabled(kanagom::usrObject& object, int action) const override;
    void init() override;
    void modelDestroyed(unsigned category) override;
    bool createCategory(kanagom::usrObject& object) override;
    bool createEntity(const kanagom::usrObject& object) const override;
    void createMapEntities(unsigned category, const std::vector<kanagom::usrObject>& objects) const override;

    // The name when the label shows it, then "," and the description when it shows one too.
    std::wstring constructLabel(const kanagom::usrObject& object) const;
    // Draws the label again when the object is visible.
    bool updateLabel(kanagom::usrObject& object);

    // The key of the object's text style.
    static TTextModelAttributes textModelAttributes(const kanagom::usrObject& object);
    // Forgets every text category; for tests, with resetCategories.
    static void resetModels();

protected:
    using TextDo = bool (UserEntityTextProfile::*)(kanagom::usrObject&, const kanagom::attrSet*);
    using TextEnabled = bool (UserEntityTextProfile::*)(kanagom::usrObject&) const;

    bool action_setName(kanagom::usrObject& object, const kanagom::attrSet* params);
    bool action_setDescription(kanagom::usrObject& object, const kanagom::attrSet* params);
    bool action_setLabelContainsName(kanagom::usrObject& object, const kanagom::attrSet* params);
    bool action_setLabelContainsDescription(kanagom::usrObject& object, const kanagom::attrSet* params);
    bool action_setPosition(kanagom::usrObject& object, const kanagom::attrSet* params);
    bool action_setFontSize(kanagom::usrObject& object, const kanagom::attrSet* params);
    bool action_setSizeShrinking(kanagom::usrObject& object, const kanagom::attrSet* params);
    bool action_setHorizontalAlignment(kanagom::usrObject& object, const kanagom::attrSet* params);
    bool action_setVerticalAlignment(kanagom::usrObject& object, const kanagom::attrSet* params);
    bool action_setSurround(kanagom::usrObject& object, const kanagom::attrSet* params);
    bool action_setTextColor(kanagom::usrObject& object, const kanagom::attrSet* params);
    bool action_setFillColor(kanagom::usrObject& object, const kanagom::attrSet* params);
    bool action_setFrameColor(kanagom::usrObject& object, const kanagom::attrSet* params);
    bool action_showName(kanagom::usrObject& object, const kanagom::attrSet* params);
    bool action_hideName(kanagom::usrObject& object, const kanagom::attrSet* params);
    bool action_showDescription(kanagom::usrObject& object, const kanagom::attrSet* params);
    bool action_hideDescription(kanagom::usrObject& object, const kanagom::attrSet* params);
    bool action_labelChanged(kanagom::usrObject& object, const kanagom::attrSet* params, const char* attributeName);
    bool action_modelParameterChanged(kanagom::usrObject& object, const kanagom::attrSet* params,
                                      const char* attributeName);
    bool action_isMeatEnabled(kanagom::usrObject& object) const;

    int m_baseActionCount;
    std::vector<TextEnabled> m_actIsEnabledTable;
    std::vector<TextDo> m_actionDoTable;

    static const char* const m_horizontalAlignmentValues;
    static const char* const m_verticalAlignmentValues;
    static const char* const m_surroundValues;
    static std::multimap<TTextModelAttributes, unsigned> m_textAttributes2ModelsIDs;
};
