#pragma once

// The go-to icons ("user_entity_goto_icon"): an icon with the coordinate text the user went to,
// kept while the map is open.

#include "profiles/user_entity_icon_and_text_profile.h"

#include <string>

class GotoIconProfile : public UserEntityIconAndTextProfile {
public:
    GotoIconProfile(kanagom::tube* base, HighlightsProfile* highlights)
        : UserEntityCoreProfile(), UserEntityIconAndTextProfile(base, highlights)
    {
    }

    std::string name() const override { return "user_entity_goto_icon"; }
};
