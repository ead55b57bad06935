#include "tests/profiles/profile_fixtures.h"

#include "kanagom/tube.h"

namespace profiles_test {

using namespace kanagom;

usrObjectLoose params(Attributes attributes)
{
    usrObjectLoose loose;
    for (const auto& named : attributes)
        loose.attr(named.first) = named.second;
    return loose;
}

usrObject make(profile& prof, Attributes attributes, tube* store)
{
    usrObject object(params(attributes), &prof);
    if (store)
        store->insert(object);
    return object;
}

std::vector<MpvIds> entries(const usrObject& object)
{
    return user_entity::mapIds(object);
}

attribute path(const wchar_t* text)
{
    return attribute(text, atFilePath);
}

} // namespace profiles_test
