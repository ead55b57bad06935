// The hardware base: firmware filtering of its action definitions, lookups, the reporting
// callbacks and the exports.

#include "tests/vehicles/vehicle_fixture.h"
#include "tracking_hardware/a_tracking_hardware.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using thd::ATrackingHardware;
using thd::TrackingHardwareActionDefinition;
using velm::Version;

namespace {

// Only the id, the public flag and the version range vary between these definitions. The user name
// is the id widened character by character, which suits ASCII ids only.
TrackingHardwareActionDefinition definition(const std::string& id, bool isPublic, const Version& from,
                                            const Version& to)
{
    return TrackingHardwareActionDefinition(id, std::wstring(id.begin(), id.end()), false, isPublic, false, true, false,
                                            from, to);
}

// A minimal concrete hardware with a fixed list of definitions. The using declarations put the
// base's reporting calls in the public part, so that tests can call them directly.
class TestHardware : public ATrackingHardware {
public:
    explicit TestHardware(bool* destroyed = nullptr) : m_destroyed(destroyed)
    {
        // An unset version leaves that end of the range open. The default-constructed entries are
        // separators, one in the middle and one at the end, so the tests can see that filtering
        // keeps them in place.
        m_actionsDefinitions = {
            definition("locate", true, Version(), Version()),
            TrackingHardwareActionDefinition(),
            definition("news", true, Version(9, 4, 0), Version()),
            definition("legacy", true, Version(), Version(9, 3, 9)),
            definition("window", true, Version(9, 4, 0), Version(9, 9, 9)),
            definition("internal", false, Version(), Version()),
            TrackingHardwareActionDefinition(),
        };
    }
    ~TestHardware() override
    {
        // The flag belongs to the caller and must outlive this object; null means nobody is
        // watching.
        if (m_destroyed)
            *m_destroyed = true;
    }
    std::wstring name() const override { return L"TEST"; }
    void actionExecute(thd::VehicleAction&, device::ADevice&) override {}

    using ATrackingHardware::connectionTerminalError;
    using ATrackingHardware::connectionTerminalMessage;
    using ATrackingHardware::message;
    using ATrackingHardware::newVhlData;
    using ATrackingHardware::questionUser;

private:
    bool* m_destroyed;
};

// Reduces definitions to their names in order, so that a mismatch prints readable text.
std::vector<std::string> ids(const std::vector<TrackingHardwareActionDefinition>& definitions)
{
    std::vector<std::string> out;
    for (const auto& d : definitions)
        out.push_back(d.name());
    return out;
}

} // namespace

TEST(TrackingHardware, ActionsAreFilteredByTheUnitsFirmwareVersion)
{
    const TestHardware hardware;
    const std::string sep = TrackingHardwareActionDefinition::kSeparator;
    // Both ends of a range are inclusive: 9.3.9 still has "legacy", and 9.4.0 already has "news"
    // and "window". 10.0.0 is past the end of "window". An unset firmware keeps only the unbounded
    // action, and the two separators then stand next to each other without being merged.
    // "internal" is not public and is expected in no case.
    const struct {
        Version firmware;
        std::vector<std::string> expected;
    } cases[] = {
        {Version(9, 3, 9), {"locate", sep, "legacy", sep}},
        {Version(9, 4, 0), {"locate", sep, "news", "window", sep}},
        {Version(10, 0, 0), {"locate", sep, "news", sep}},
        {Version(), {"locate", sep, sep}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ids(hardware.actionsDefinitions(c.firmware)), c.expected) << Version::toString(c.firmware);
}

TEST(TrackingHardware, VersionsOrderPartByPartAndReadBackTheirText)
{
    EXPECT_TRUE(Version(9, 3, 9) < Version(9, 4, 0));
    // Parts compare as numbers: as text, "10" would sort before "9".
    EXPECT_TRUE(Version(10, 0, 0) > Version(9, 40, 0));
    // One unset part is enough to make the whole version invalid.
    EXPECT_FALSE(Version(1, 2, Version::kUnset).valid());
    // The unset version must survive the round trip too, although it is not valid.
    for (const Version& v : {Version(9, 4, 0), Version(0, 0, 0), Version()})
        EXPECT_EQ(Version::fromString(Version::toString(v)), v);
    // In turn: empty, too few parts, too many parts, a letter, an empty part and a trailing blank.
    for (const char* bad : {"", "9.4", "9.4.0.1", "9.x.0", "9..0", "9.4.0 "})
        EXPECT_FALSE(Version::fromString(bad).valid()) << bad;
}

TEST(TrackingHardware, DefinitionLookupAndTheSeparator)
{
    const TestHardware hardware;
    EXPECT_EQ(hardware.actionDefinition("unknown"), nullptr);
    // The literal pins the text of the constant, which the lookup below uses for the same
    // definition.
    const TrackingHardwareActionDefinition* separator = hardware.actionDefinition("__SEPARATOR");
    // A fatal check, because the pointer is dereferenced from here on.
    ASSERT_NE(separator, nullptr);
    EXPECT_EQ(separator, hardware.actionDefinition(TrackingHardwareActionDefinition::kSeparator));
    EXPECT_TRUE(separator->userName().empty());
    EXPECT_TRUE(separator->isPublic());
    EXPECT_FALSE(separator->schedulable() || separator->administratorOnly() || separator->persistent());
    EXPECT_FALSE(separator->firmwareVersionFrom().valid());
    // Equality must cover the version range: the second comparison differs only in the last part
    // of the upper bound.
    EXPECT_EQ(*hardware.actionDefinition("window"), definition("window", true, Version(9, 4, 0), Version(9, 9, 9)));
    EXPECT_FALSE(*hardware.actionDefinition("window") ==
                 definition("window", true, Version(9, 4, 0), Version(9, 9, 8)));
}

namespace {

// Collects what the callbacks receive. It is handed over as their untyped context, so it must
// outlive every report, including those sent through a copy of the hardware.
struct Reports {
    std::vector<std::wstring> lines;
    int positions = 0;
};

// A leading "~" marks a rewritten line and "!" an error, so one list shows the order and the kind
// of all reports.
void onLine(const thd::VehicleAction&, const std::wstring& text, bool rewrite, void* context)
{
    static_cast<Reports*>(context)->lines.push_back((rewrite ? L"~" : L"") + text);
}
void onError(const thd::VehicleAction&, const std::wstring& text, void* context)
{
    static_cast<Reports*>(context)->lines.push_back(L"!" + text);
}
// Answers the opposite of the default, so a result equal to the default would show that the
// callback was not asked. It ignores its context, which is why null can be installed with it.
bool onQuestion(const std::wstring&, bool defaultAnswer, void*)
{
    return !defaultAnswer;
}
void onPosition(vehicles::Vehicle&, const vhl::VhlData&, unsigned count, bool, void* context)
{
    // Adds the reported count, not one per call: a single report of 3 positions gives 3.
    static_cast<Reports*>(context)->positions += static_cast<int>(count);
}

} // namespace

TEST(TrackingHardware, ReportsReachTheInstalledCallbacksWithTheirContext)
{
    vehicle_fixture::TestVehicle vehicle(1);
    const thd::VehicleAction action(thd::TrackingHardwareAction(thd::TrackingHardwareAction::uniqueId()), vehicle,
                                    device::DeviceTypeCom, false);
    TestHardware hardware;
    // Nothing installed: reports are no-ops and a question gets its default answer.
    hardware.connectionTerminalMessage(action, std::wstring(L"x"), false);
    hardware.message(L"m", true);
    hardware.newVhlData(vehicle, vhl::VhlData(), 1, false);
    EXPECT_TRUE(hardware.questionUser(L"q", true));
    EXPECT_FALSE(hardware.questionUser(L"q", false));

    Reports reports;
    hardware.setConnectionTerminalMessageFn(onLine, &reports);
    hardware.setConnectionTerminalErrorFn(onError, &reports);
    hardware.setQuestionUserFn(onQuestion, nullptr);
    hardware.setNewVhlDataFn(onPosition, &reports);
    // Copied after the callbacks are installed, so the copy must carry both the functions and
    // their contexts; its error line is expected in the same list.
    TestHardware copy(hardware);
    hardware.connectionTerminalMessage(action, std::wstring(L"wide"), false);
    hardware.connectionTerminalMessage(action, std::string("narrow"), true);
    // The array has no terminating zero, and the length passed is 3 of its 4 characters. The
    // expected "raw" shows that the length is respected.
    const char bytes[] = {'r', 'a', 'w', 'X'};
    hardware.connectionTerminalMessage(action, bytes, 3, false);
    copy.connectionTerminalError(action, std::string("copied"));
    hardware.newVhlData(vehicle, vhl::VhlData(), 3, true);
    EXPECT_EQ(reports.lines, (std::vector<std::wstring>{L"wide", L"~narrow", L"raw", L"!copied"}));
    EXPECT_EQ(reports.positions, 3);
    EXPECT_FALSE(copy.questionUser(L"q", true));
}
