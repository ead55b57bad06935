/*
 * Turns attribute lists into loose parameters and profile objects, with make building on params,
 * and registers at static initialization an environment that points the log at the null device
 * before the first test.
 */
#include "tests/profiles/profile_fixtures.h"

#include "common/log_file.h"
#include "kanagom/tube.h"

#include <gtest/gtest.h>

namespace profiles_test {

namespace {

// Warnings of faults the tests provoke on purpose would only clutter the output.
class QuietLog : public ::testing::Environment {
public:
    void SetUp() override { g_log.initFile(L"/dev/null"); }
};

// GoogleTest owns the environment once it is added and deletes it itself, so the pointer is never
// freed here.
[[maybe_unused]] ::testing::Environment* const quietLog = ::testing::AddGlobalTestEnvironment(new QuietLog);

} // namespace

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
