#pragma once

// What the profile tests share: making objects of a profile from named attributes, reading an
// object's map entries, and an icon profile that records the categories it is told are gone.

#include "kanagom/attribute.h"
#include "kanagom/usr_object.h"
#include "kanagom/usr_object_loose.h"
#include "profiles/user_entity_icon_profile.h"
#include "tests/profiles/fake_map.h"

#include <initializer_list>
#include <utility>
#include <vector>

namespace profiles_test {

using Attributes = std::initializer_list<std::pair<const char*, kanagom::attribute>>;

// A new object of the profile holding the attributes; stored in the tube when one is given.
kanagom::usrObject make(kanagom::profile& prof, Attributes attributes, kanagom::tube* store = nullptr);
// Parameters of an action.
kanagom::usrObjectLoose params(Attributes attributes);
std::vector<MpvIds> entries(const kanagom::usrObject& object);
kanagom::attribute path(const wchar_t* text);

class RecordingIcon : public UserEntityIconProfile {
public:
    using UserEntityCoreProfile::getEntityID;
    using UserEntityIconProfile::UserEntityIconProfile;

    void modelDestroyed(unsigned category) override
    {
        m_destroyed.push_back(category);
        UserEntityIconProfile::modelDestroyed(category);
    }

    std::vector<unsigned> m_destroyed;
};

} // namespace profiles_test
