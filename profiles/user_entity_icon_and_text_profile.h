#pragma once

// User objects drawn as a picture and a label at one position ("user_entity_icon_and_text"):
// each object has one picture entity and one text entity, in categories chosen apart, so the
// picture moves on a new icon file and the label on a new text style independently.

#include "common/rovenna_export.h"
#include "profiles/user_entity_icon_profile.h"
#include "profiles/user_entity_text_profile.h"

class ROVENNA_EXPORT UserEntityIconAndTextProfile : public UserEntityIconProfile, public UserEntityTextProfile {
public:
    UserEntityIconAndTextProfile(kanagom::tube* base, HighlightsProfile* highlights);
    UserEntityIconAndTextProfile(const UserEntityIconAndTextProfile& other);
    UserEntityIconAndTextProfile& operator=(const UserEntityIconAndTextProfile& other);
    ~UserEntityIconAndTextProfile() override;

    std::string name() const override;
    bool actionDo(int action, const kanagom::attrSet* params) override;
    // Runs the icon part's and the text part's own entries, ANDed; the core's when neither has one.
    bool actionDo(kanagom::usrObject& object, int action, const kanagom::attrSet* params) override;
    bool actIsEnabled(kanagom::usrObject& object, int action) const override;
    void init() override;
    void modelDestroyed(unsigned category) override;
    bool createCategory(kanagom::usrObject& object) override;
    bool createEntity(const kanagom::usrObject& object) const override;
    void createMapEntities(unsigned category, const std::vector<kanagom::usrObject>& objects) const override;
};
