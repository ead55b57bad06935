// Addresses of positions as the tracker builds them from the answers of the find and
// information-bubble subsystems: first over a scripted map that plays each case of street,
// number, area, "near" and town, then over the sample atlas of Monaco, answered by the map's own
// finder and database information.

#include "crust/db_info_params.h"
#include "magma/find_processor.h"
#include "plugins/tracker/default_reporter.h"
#include "plugins/tracker/default_reporter_parameters_dlg.h"
#include "plugins/tracker/tracker_subsystem.h"
#include "plugins/tracker/vehicle_history_dlg.h"
#include "plugins/tracker/vehicles_manager_qt.h"
#include "tests/crust/open_map.h"
#include "tests/plugins/tracker/monaco_atlas.h"
#include "tests/plugins/tracker/tracker_fixture.h"

#include <QFile>
#include <QObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

namespace {

using tracker::TrackerSubsystem;
using tracker_test::TrackerFixture;

// The four map services the tracker asks, wired by the program's own circuit document: its wires
// from the tracker to the find and information-bubble subsystems join these stand-ins, whose
// slots are spelled as those subsystems' are (direct calls).
class MapServices : public QObject {
    Q_OBJECT

public:
    void wire(TrackerSubsystem& subsystem)
    {
        QFile document(QStringLiteral(ORBISK_SOURCE_DIR "/main/data/circuits/tavila.cir"));
        ASSERT_TRUE(document.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(document.readAll());
        // Group 1 is the signal, group 2 the receiver and group 3 the slot. The pattern allows no
        // white space between the elements, so a connection reformatted over several lines no
        // longer matches and shows up as a missing entry in the list compared at the end.
        const QRegularExpression connection(QStringLiteral(
            "<connection><sender>TRACKERSYS</sender><signal>([^<]*)</signal><receiver>(FINDSYS|TOSSYS)</receiver>"
            "<slot>([^<]*)</slot></connection>"));
        QStringList wired;
        for (auto match = connection.globalMatch(text); match.hasNext();) {
            const QRegularExpressionMatch wire = match.next();
            // The ampersand is replaced last on purpose: "&amp;lt;" then becomes the literal
            // "&lt;". Replaced first, it would yield "&lt;" for the next step, which would wrongly
            // turn it into "<".
            const auto unescaped = [](QString words) {
                return words.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
                    .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
                    .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
            };
            // The digits are the prefixes Qt's SIGNAL and SLOT macros put before a signature, 2
            // for a signal and 1 for a slot. Connecting by such strings is checked only at run
            // time, hence the expectation on the result of connect.
            const QByteArray signal = "2" + unescaped(wire.captured(1)).toLatin1();
            const QByteArray slot = "1" + unescaped(wire.captured(3)).toLatin1();
            EXPECT_TRUE(QObject::connect(&subsystem, signal.constData(), this, slot.constData())) << signal.constData();
            // Only the name before the parenthesis is kept, with the receiver in front, as in
            // "FINDSYS cbkFindNearest". Both translateMpv overloads therefore shrink to the same
            // entry.
            wired << wire.captured(2) + QLatin1Char(' ') + unescaped(wire.captured(1)).section(QLatin1Char('('), 0, 0);
        }
        // Sorting makes the order of connections in the document irrelevant. Duplicates stay, so a
        // lost, doubled or additional wire to either receiver fails the comparison.
        wired.sort();
        EXPECT_EQ(wired, (QStringList{"FINDSYS cbkEntitiesMultiple", "FINDSYS cbkFindNearest", "TOSSYS translateMpv",
                                      "TOSSYS translateMpv"}));
    }

    // Raised by ScriptedMap's cbkEntitiesMultiple only, once per call however many places the call
    // carries; AtlasMap leaves it at zero.
    int placeQueries = 0;

public slots:
    // The unqualified "vector" matters: moc records parameter types as they are written, and the
    // string connection compares that text. Overrides may write std::vector, because they are
    // reached by virtual dispatch from these slots and not by their own signature.
    virtual void cbkEntitiesMultiple(vector<Point32bit> places, uint idCategory, uint idxModel, uint howFar,
                                     vector<MpvDistance>& found) = 0;
    virtual void cbkFindNearest(Point32bit place, uint idCategory, uint idxModel, uint howMany, uint howFar,
                                vector<MpvDistance>& found) = 0;
    // The two overloads differ only in their parameters, so the full signature in the circuit
    // document decides which one a wire reaches: this one yields field lists, the other a single
    // name.
    virtual void translateMpv(MpvIdsEx mpvIds, QString& obj_type, QStringList& resultFieldNames,
                              QStringList& resultUserNames, QStringList& resultData, int& idTyp, int& idObj) = 0;
    virtual void translateMpv(MpvIdsEx mpvIds, QString& obj_name, QString& obj_type, QString& obj_desc, int& idTyp,
                              int& idObj) = 0;
};

// The entity number is the only part that tells two hits of one category apart; the remaining id
// parts are zero.
MpvDistance hit(std::uint16_t category, std::uint16_t entity, std::uint32_t distance)
{
    MpvDistance found;
    found.m_ids = MpvIdsEx(MpvIds(category, 0, 0, entity), 0, 0);
    found.m_distance = static_cast<std::int32_t>(distance);
    return found;
}

// Every byte is set, so the distance is -1 as a signed number and 4294967295 when read as
// unsigned, beyond any real reach. It fills the slot of a place for which nothing was found.
MpvDistance noHit()
{
    MpvDistance none;
    std::memset(static_cast<void*>(&none), 0xFF, sizeof none);
    return none;
}

// A map made of a table: per place (by its longitude) the nearest street with its distance, the
// further streets around it and the area nearest to it; entities carry field lists.
class ScriptedMap : public MapServices {
    Q_OBJECT

public:
    struct Street {
        std::uint32_t distance;
        // Parallel lists: values[i] belongs to the field names[i], so both must grow together.
        QStringList names, values;
    };
    struct Place {
        std::vector<Street> streets; // the nearest first
        // The default lies beyond any smaller reach, so a place has no area until a test sets a
        // distance. Zero stands for a position inside the area, as at place 5.
        std::uint32_t areaDistance = 0xFFFFFFFFu;
        QString areaName;
    };
    // Looked up with operator[], so an unknown longitude quietly creates an empty place, which
    // then answers like a spot with nothing around it.
    std::map<int, Place> places;

    // Gives exactly one entry per point, in the order of the points, with noHit() where nothing is
    // in reach; callers match results to places by index. Category 1 asks for streets and 34 for
    // areas, and a distance equal to howFar still counts.
    void cbkEntitiesMultiple(std::vector<Point32bit> points, uint idCategory, uint, uint howFar,
                             std::vector<MpvDistance>& found) override
    {
        ++placeQueries;
        found.clear();
        for (const Point32bit& point : points) {
            const Place& place = places[point.x];
            if (idCategory == 1 && !place.streets.empty() && place.streets[0].distance <= howFar)
                found.push_back(hit(1, entity(point.x, 0), place.streets[0].distance));
            else if (idCategory == 34 && place.areaDistance <= howFar)
                found.push_back(hit(34, entity(point.x, 0), place.areaDistance));
            else
                found.push_back(noHit());
        }
    }
    // Unlike the query for many places, this one returns no filler entries: the list is simply
    // shorter, or empty. Taking the streets in table order gives the nearest ones only because
    // each place lists them that way.
    void cbkFindNearest(Point32bit point, uint idCategory, uint, uint howMany, uint howFar,
                        std::vector<MpvDistance>& found) override
    {
        found.clear();
        const Place& place = places[point.x];
        for (std::size_t i = 0; i < place.streets.size() && found.size() < howMany; ++i)
            if (idCategory == 1 && place.streets[i].distance <= howFar)
                found.push_back(hit(1, entity(point.x, i), place.streets[i].distance));
    }
    // Undoes entity(): the third place's second street has the number 3 * 16 + 1 = 49, and 49 / 16
    // = 3, 49 % 16 = 1. The vector index is unchecked, so the ids must come from a street hit.
    void translateMpv(MpvIdsEx ids, QString&, QStringList& names, QStringList&, QStringList& values, int&,
                      int&) override
    {
        const Street& street = places[ids.m_entity / 16].streets[ids.m_entity % 16];
        names = street.names;
        values = street.values;
    }
    // Reads the area name without looking at the category, so it is meant for ids of area hits;
    // the place is again the entity divided by 16.
    void translateMpv(MpvIdsEx ids, QString& name, QString&, QString&, int&, int&) override
    {
        name = places[ids.m_entity / 16].areaName;
    }

private:
    // Packs place and street index into 16 bits. This holds for fewer than 17 streets per place
    // and for places from 0 to 4095, as 4095 * 16 + 15 = 65535.
    static std::uint16_t entity(int place, std::size_t index) { return static_cast<std::uint16_t>(place * 16 + index); }
};

// The name and number fields are present even when empty, as for an unnamed street. Extra area
// fields keep their given order, which places 9 and 10 vary to show that the order does not decide
// the choice.
ScriptedMap::Street street(std::uint32_t distance, const QString& name, const QString& number = {},
                           const QStringList& areaFields = {}, const QStringList& areaValues = {})
{
    ScriptedMap::Street s{distance, {"NAME", "STR_NUMBER"}, {name, number}};
    s.names += areaFields;
    s.values += areaValues;
    return s;
}

// The scripted map looks at x alone, so its tests leave y at zero; the atlas tests pass both.
vhl::VhlData position(int x, int y = 0)
{
    vhl::VhlData record;
    record.setCoordinate(TmPoint<int>(x, y));
    return record;
}

} // namespace

TEST(PositionAddresses, StreetNumberAreaNearAndTownAsTheMapAnswers)
{
    const QStringList area09{"area09_name"}, oldtown{"Oldtown"};
    ScriptedMap map;
    map.places[1].streets = {street(30, "Main Street", "12", area09, oldtown)};
    map.places[2].streets = {street(80, "Main Street", "12", area09, oldtown)};
    // The two nearest streets have no name, so the search goes on to the third at 90, and the
    // answer says "near". At place 4 the named street is 200 away and only the area remains.
    map.places[3].streets = {street(20, "", "", area09, oldtown), street(60, ""), street(90, "High Street")};
    map.places[4].streets = {street(120, "", "", area09, oldtown), street(200, "High Street")};
    map.places[5].streets = {street(20, "")};
    map.places[5].areaDistance = 0;
    map.places[5].areaName = "Greenfield";
    map.places[6].streets = {street(20, "")};
    map.places[6].areaDistance = 3000;
    map.places[6].areaName = "Greenfield";
    // The street at 600 is out of reach, and then the area is not asked for either: the expected
    // address is empty although Greenfield is at distance 0.
    map.places[7].streets = {street(600, "Far Road")};
    map.places[7].areaDistance = 0;
    map.places[7].areaName = "Greenfield";
    map.places[8].streets = {street(10, "", "E45")};
    // The district names the area only while the finer area field has not.
    map.places[9].streets = {street(5, "Quay", "", {"area08_name", "area09_name", "builtup_name"},
                                    {"District", "Harbour", "Town"})};
    map.places[10].streets = {street(5, "Quay", "", {"builtup_name", "area08_name"}, {"Town", "District"})};

    // Entry i is the address of place i + 1, since the positions are built from place 1 upwards.
    const std::vector<std::wstring> expected = {
        L"Main Street, 12 (Oldtown)", L"Oldtown", L"near High Street (Oldtown)", L"Oldtown", L"Greenfield",
        L"near Greenfield",           L"",        L"E45",                        L"Quay (Harbour)", L"Quay (Town)"};
    std::vector<vhl::VhlData> positions;
    for (int place = 1; place <= 10; ++place)
        positions.push_back(position(place));

    TrackerFixture fixture;
    TrackerSubsystem& subsystem = fixture.start();
    map.wire(subsystem);
    // The old entry shows that the call replaces the list's contents and does not append to them.
    std::vector<std::wstring> addresses{L"replaced"};
    subsystem.positionsAddresses(positions, addresses);
    EXPECT_EQ(addresses, expected);
    // The street query is one for the whole list, then one town query per place without a
    // street text (places 5, 6 and 7 would ask, but 7 has no street in reach at all).
    EXPECT_EQ(map.placeQueries, 3);
    // Asked after the count is checked, because a further address may query the map again.
    EXPECT_EQ(subsystem.positionAddress(position(1)), QStringLiteral("Main Street, 12 (Oldtown)"));
}

TEST(PositionAddresses, WithoutTheMapServicesEveryAddressIsEmpty)
{
    TrackerFixture fixture;
    TrackerSubsystem& subsystem = fixture.start();
    std::vector<std::wstring> addresses;
    // With no services connected the result still has one entry per position, so callers can keep
    // pairing them by index.
    subsystem.positionsAddresses({position(1), position(2)}, addresses);
    EXPECT_EQ(addresses, (std::vector<std::wstring>{L"", L""}));
}

namespace {

// The map services answered by the sample atlas: its finder and its database information.
class AtlasMap : public MapServices {
    Q_OBJECT

public:
    AtlasMap(crust_test::OpenMap& map, const TmRect<int>& boundary)
        : m_finder(map.provider), m_info(&map.db, map.config, map.atlas, m_finder, false)
    {
        // The finder gets its boundary here, before the first query can arrive through the wires.
        m_finder.setMapBoundary(boundary);
    }

    void cbkEntitiesMultiple(std::vector<Point32bit> places, uint idCategory, uint idxModel, uint howFar,
                             std::vector<MpvDistance>& found) override
    {
        found.clear();
        m_finder.entities(static_cast<std::uint16_t>(idCategory), static_cast<std::uint16_t>(idxModel), places,
                          static_cast<int>(howFar), found);
    }
    void cbkFindNearest(Point32bit place, uint idCategory, uint idxModel, uint howMany, uint howFar,
                        std::vector<MpvDistance>& found) override
    {
        found.clear();
        m_finder.entities(static_cast<std::uint16_t>(idCategory), static_cast<std::uint16_t>(idxModel), place,
                          static_cast<int>(howMany), static_cast<int>(howFar), found);
    }
    // The entity's category caption comes first, then the values of the columns.
    void translateMpv(MpvIdsEx ids, QString& type, QStringList& names, QStringList& userNames, QStringList& values,
                      int&, int&) override
    {
        for (const std::wstring& column : m_info.columns())
            names.append(QString::fromStdWString(column));
        for (const std::wstring& name : m_info.names())
            userNames.append(QString::fromStdWString(name));
        // The first text is the caption and goes to the type; text i goes to values[i - 1], which
        // lines up with names[i - 1]. The lists are appended to, not cleared, so callers pass
        // empty ones.
        const std::vector<std::wstring> texts = m_info.find(ids);
        for (std::size_t i = 0; i < texts.size(); ++i)
            (i == 0 ? type : values.emplace_back()) = QString::fromStdWString(texts[i]);
    }
    void translateMpv(MpvIdsEx ids, QString& name, QString&, QString&, int&, int&) override
    {
        // Skips the caption and takes the first column's value as the name. With nothing beyond
        // the caption, the caller's string stays as it was.
        const std::vector<std::wstring> texts = m_info.find(ids);
        if (texts.size() > 1)
            name = QString::fromStdWString(texts[1]);
    }

private:
    // Must stay declared before m_info: members are initialised in declaration order, and m_info's
    // constructor is given the finder.
    magma::FindProcessor m_finder;
    crust::DbInfoParams m_info;
};

using MonacoAddresses = tracker_test::MonacoAtlas<>;

} // namespace

TEST_F(MonacoAddresses, AGridOfPositionsOverTheSampleAtlas)
{
    if (!s_report)
        GTEST_SKIP() << "no osm/monaco.osm.pbf in the shared data";
    crust_test::OpenMap open(*s_report, L"default");
    // Declared after the open map, so it is destroyed first, while the database and atlas it was
    // built on still exist.
    AtlasMap map(open, s_report->boundary);
    TrackerFixture fixture;
    TrackerSubsystem& subsystem = fixture.start();
    map.wire(subsystem);

    // A grid over the extract and a little beyond it, one position every 400 m or so.
    const TmRect<int>& box = s_report->boundary;
    std::vector<vhl::VhlData> positions;
    // Coordinates are in milliarcseconds, 3600000 to the degree, so the grid steps 65 seconds of
    // arc in longitude and 45 in latitude and starts 20 outside the box.
    for (int x = box.x0 - 20000; x <= box.x1 + 20000; x += 65000)
        for (int y = box.y0 - 20000; y <= box.y1 + 20000; y += 45000)
            positions.push_back(position(x, y));
    std::vector<std::wstring> addresses;
    subsystem.positionsAddresses(positions, addresses);
    ASSERT_EQ(addresses.size(), positions.size());

    // Each address against the nearest street the map gives: its name within 50 m; from 50 m on
    // no street is named (the town around the position may be).
    std::vector<Point32bit> places;
    for (const vhl::VhlData& p : positions)
        places.push_back(p.coordinate());
    std::vector<MpvDistance> nearest;
    // Asks the finder directly, past the tracker, for an independent answer to compare with; entry
    // i belongs to position i.
    map.cbkEntitiesMultiple(places, 1, 65535, 500, nearest);
    ASSERT_EQ(nearest.size(), positions.size());
    int onStreets = 0, offStreets = 0;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        // Read as unsigned, a negative distance such as -1 becomes 4294967295 and falls among the
        // positions off the streets.
        const auto distance = static_cast<std::uint32_t>(nearest[i].m_distance);
        QString type;
        QStringList names, userNames, values;
        int a = 0, b = 0;
        map.translateMpv(nearest[i].m_ids, type, names, userNames, values, a, b);
        const int nameAt = static_cast<int>(names.indexOf("NAME"));
        // The name counts only for a hit within 500 and if the column has a value; otherwise it
        // stays empty, whatever translateMpv gave for the ids.
        const QString name = distance <= 500 && nameAt >= 0 && nameAt < values.size() ? values[nameAt] : QString();
        if (distance <= 50 && !name.isEmpty()) {
            ++onStreets;
            EXPECT_TRUE(QString::fromStdWString(addresses[i]).startsWith(name)) << i;
        } else if (distance > 50) {
            ++offStreets;
            // The test for an empty name is needed because every string starts with the empty
            // string. An unnamed street within 50 reaches neither branch and is not counted.
            EXPECT_TRUE(name.isEmpty() || !QString::fromStdWString(addresses[i]).startsWith(name)) << i;
        }
    }
    // Without these minimums the loop could pass having compared nothing.
    EXPECT_GE(onStreets, 5);
    EXPECT_GE(offStreets, 5);
}

// A drive along the coast from Fontvieille to Cap Martin on 1 March 2024, a position every two
// seconds, as the journeys' fake unit drives it.
std::vector<vhl::VhlData> coastDrive()
{
    std::vector<vhl::VhlData> drive;
    // The counter is also the time in seconds: 44 positions from 8:00:00 to 8:01:26, the last one
    // with i = 86, so minute 86 / 60 = 1 and second 86 % 60 = 26.
    for (int i = 0; i <= 86; i += 2) {
        vhl::VhlData record = position(static_cast<int>(std::lround((7.4180 + 0.00040 * i) * 3600000.0)),
                                       static_cast<int>(std::lround((43.7330 + 0.00030 * i) * 3600000.0)));
        record.setDate(velm::Date(2024, 3, 1));
        record.setTime(velm::Time(8, static_cast<unsigned>(i) / 60, static_cast<unsigned>(i) % 60));
        record.setSpeed(40);
        record.setStatus(0);
        drive.push_back(record);
    }
    return drive;
}

TEST_F(MonacoAddresses, TheHistoryAndTheReportNameTheStreetAndTheTown)
{
    if (!s_report)
        GTEST_SKIP() << "no osm/monaco.osm.pbf in the shared data";
    crust_test::OpenMap open(*s_report, L"default");
    AtlasMap map(open, s_report->boundary);
    // Zero minimums keep this drive of under a minute and a half from being too short to count as
    // a journey.
    TrackerFixture fixture("<journey_min_distance>0</journey_min_distance><journey_min_time>0</journey_min_time>");
    TrackerSubsystem& subsystem = fixture.start();
    map.wire(subsystem);
    vehicles::Vehicle* van = subsystem.vehiclesManager()->vehicleAdd(L"Van", L"", nullptr);
    for (const vhl::VhlData& record : coastDrive())
        ASSERT_TRUE(van->newVhlData(record));
    // The new positions are merged before the dock and the report read the van's history.
    ASSERT_TRUE(van->mergeNewVhlData());

    // The journey's row names the street and the town where it began and where it ended.
    const QString start = QStringLiteral("Allée Lazare Sauvaigo (Monaco)");
    const QString end = QStringLiteral("Sentier Touristique Bord de Mer (Roquebrune-Cap-Martin)");
    tracker::VehicleHistoryDlg& dock = *subsystem.vehicleHistoryDlg();
    dock.show();
    dock.showVehicleHistory(van);
    ASSERT_EQ(dock.historyTree()->topLevelItemCount(), 1);
    EXPECT_EQ(dock.historyTree()->topLevelItem(0)->text(tracker::VehicleHistoryDlg::PositionColumn),
              start + QStringLiteral(" - ") + end);

    // The detailed report goes from street to street, each with its town.
    auto* reporter = dynamic_cast<tracker::DefaultReporter*>(subsystem.reporters().back());
    ASSERT_NE(reporter, nullptr);
    const std::filesystem::path file = fixture.folder() / "detailed.txt";
    // These dialog fields are static, so they are set before any dialog exists and outlast the
    // report; the file name is cleared again afterwards so that it does not carry over into later
    // tests.
    tracker::DefaultReporterParametersDlg::m_fileName = QString::fromStdString(file.string());
    tracker::DefaultReporterParametersDlg::m_dateFrom = QDate(2024, 3, 1);
    tracker::DefaultReporterParametersDlg::m_dateTo = QDate(2024, 3, 1);
    vehicles::JourneySeparator separator(300);
    // The report works with the separator it is handed, so the minimums are set to zero here as
    // well as in the fixture's settings.
    separator.setMinJourneyMeters(0);
    separator.setMinJourneySeconds(0);
    // Comes before doReport so that the acceptance is already pending when the report asks for its
    // parameters.
    tracker_test::acceptParametersSoon();
    reporter->doReport(2, {reporter::ReportedVehicle(van)}, separator, reporter::AReporter::ReportSettings());
    tracker::DefaultReporterParametersDlg::m_fileName.clear();
    const QString report = QString::fromStdString(orbisk::test::readFile(file));
    EXPECT_TRUE(report.contains(start)) << report.toStdString();
    EXPECT_TRUE(report.contains(end)) << report.toStdString();
    // Every position of the drive has an address: none lies far from the streets of a town.
    const QStringList lines = report.split(QStringLiteral("\r\n"));
    // Lines holding a speed are taken as the position lines. Requiring at least ten of them keeps
    // the loop below from passing on a report without positions.
    const auto positions = std::count_if(lines.begin(), lines.end(), [](const QString& line) {
        return line.contains(QStringLiteral(" km/h "));
    });
    EXPECT_GE(positions, 10) << report.toStdString();
    // A bracketed town follows a street; the ending " Monaco" admits an address made of the town
    // alone, with or without "near" before it.
    for (const QString& line : lines)
        if (line.contains(QStringLiteral(" km/h ")))
            EXPECT_TRUE(line.endsWith(QStringLiteral("(Monaco)")) || line.endsWith(QStringLiteral("(Roquebrune-Cap-Martin)")) ||
                        line.endsWith(QStringLiteral(" Monaco")))
                << line.toStdString();
}

#include "test_position_addresses.moc"
