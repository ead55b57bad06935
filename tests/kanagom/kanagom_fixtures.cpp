/*
 * Provides the shared helpers and test doubles: the profile and effector doubles load descriptor
 * tables in their constructors, then log the calls they receive in public counters and vectors for
 * a test to read afterwards. Each table ends in a row whose name is null. Static initialisation
 * also registers a global environment that points the log at /dev/null before the first test runs.
 */
#include "tests/kanagom/kanagom_fixtures.h"

#include "common/log_file.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kanagom::test {

namespace {

// Many tests throw on purpose; their "Exception thrown" lines would only clutter the output.
class QuietLog : public ::testing::Environment {
public:
    void SetUp() override { g_log.initFile(L"/dev/null"); }
};

[[maybe_unused]] ::testing::Environment* const quietLog = ::testing::AddGlobalTestEnvironment(new QuietLog);

const _operation_dscr kRecorderOperations[] = {
    {"echo", "uint", "uint"},
    {"fail", "", ""},
    {nullptr, nullptr, nullptr},
};

} // namespace

// Only velm::exception is caught; another exception type passes through to the test. A text
// without the expected prefix comes back marked "<no prefix> ", so an exact comparison with the
// bare message fails visibly.
std::string thrownMessage(const std::function<void()>& call)
{
    try {
        call();
    } catch (const velm::exception& ex) {
        constexpr char prefix[] = "Velmora exception: ";
        const std::string text = ex.what();
        return text.rfind(prefix, 0) == 0 ? text.substr(std::strlen(prefix)) : "<no prefix> " + text;
    }
    return "<nothing thrown>";
}

std::vector<std::string> namesInIndexOrder(const attrSet& set)
{
    std::vector<std::string> names;
    for (unsigned i = 0; i < set.numOfAttrs(); ++i)
        names.push_back(set.attrName(static_cast<int>(i)));
    return names;
}

const _attr_dscr kThingRows[] = {
    {"name", atWstring, L"Name", nullptr, 64, nullptr, true, nullptr, true},
    {"size", atUint, L"Size", nullptr, -1, nullptr, true, L"3", true},
    {nullptr, atNull, nullptr, nullptr, 0, nullptr, false, nullptr, false},
};

TestProfile::TestProfile(std::string name, const _attr_dscr* attributes, const _action_dscr* actions, tube* base)
    : profile(base), m_name(std::move(name))
{
    parse_dscr(attributes, actions, true);
}

bool TestProfile::actionDo(usrObject&, int action, const attrSet* params)
{
    m_actions.push_back(action);
    // Only the pointer is kept, so a test may read through it only while the caller's set is
    // alive.
    m_params.push_back(params);
    return action >= 0;
}

bool TestProfile::actionCreate(usrObject&)
{
    ++m_created;
    return true;
}

bool TestProfile::actionDestroy(usrObject&)
{
    // Counted before the possible throw, so a refused destroy still raises m_destroyed.
    ++m_destroyed;
    if (m_throwOnDestroy)
        VELM_THROW(velm::exception("TestProfile::actionDestroy refused"));
    return true;
}

RecordingEffector::RecordingEffector(std::string name) : m_name(std::move(name))
{
    parse_dscr(kRecorderOperations, false);
}

bool RecordingEffector::operation(int code, _posCursor*& cursor, const std::vector<const attribute*>& in,
                                  const std::vector<attribute*>& out)
{
    // Recorded before the code is judged, so failed calls are listed too. The attributes are held
    // by pointer: after an echo, out[0] shows the copied value.
    m_calls.push_back({code, cursor, in, out});
    if (code != 0)
        return false;
    // With an empty list or a null first pointer nothing is copied, yet the call still succeeds.
    if (!in.empty() && !out.empty() && in[0] && out[0])
        *out[0] = *in[0];
    return true;
}

} // namespace kanagom::test
