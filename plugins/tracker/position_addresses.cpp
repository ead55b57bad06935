// Short texts that tell where positions were: the name of a nearby user object of the types the
// user chose, else an address from the map (street, number and area, "near" a street, or a
// town). The map questions go to the find and information-bubble subsystems through signals
// that the circuit wires directly, so each emit has filled its reference arguments on return;
// without those wires every address is empty.

#include "plugins/tracker/tracker_subsystem.h"

#include "beacon/r_operator.h"
#include "bss/an_application.h"
#include "common/exception.h"
#include "kanagom/usr_object.h"
#include "profiles/user_entity_core_profile.h"

#include <set>

namespace tracker {

namespace {

constexpr unsigned kAnyModel = 65535;
constexpr unsigned kStreetCategory = 1;
constexpr unsigned kAreaCategory = 34;
constexpr unsigned kStreetReach = 500;
// A street may be up to kStreetReach away to supply a text, but only within this smaller distance
// does its name appear in the address; beyond it the area alone is shown.
constexpr unsigned kStreetTextReach = 50;
constexpr unsigned kFurtherStreets = 10;
constexpr unsigned kAreaReach = 10000;
// The largest 32-bit value: it exceeds the fixed reaches above, and any smaller distance beats it
// as the starting best.
constexpr std::uint32_t kNoHit = 0xFFFFFFFFu;

std::uint32_t distanceOf(const MpvDistance& hit)
{
    return static_cast<std::uint32_t>(hit.m_distance);
}

// Keeps order and count, so entry i of a query's result belongs to positions[i].
std::vector<Point32bit> placesOf(const std::vector<vhl::VhlData>& positions)
{
    std::vector<Point32bit> places;
    places.reserve(positions.size());
    for (const vhl::VhlData& position : positions)
        places.push_back(position.coordinate());
    return places;
}

// The street text of an entity's database fields, carrying the number and the area over from
// entity to entity as the fields are met.
struct StreetFields {
    QString name;
    QString number;
    QString area;

    // Pairs names with values up to the shorter list. area09_name wins over the two other area
    // fields whatever the order: they fill the area only while it is empty, while a non-empty
    // area09_name overwrites it. Empty numbers and empty area09 values are skipped so that they
    // cannot erase what an earlier field gave.
    void scan(const QStringList& names, const QStringList& values)
    {
        for (int i = 0; i < names.size() && i < values.size(); ++i) {
            const QString& field = names[i];
            const QString& value = values[i];
            if (field == QLatin1String("NAME"))
                name = value;
            else if (field == QLatin1String("STR_NUMBER") && !value.isEmpty())
                number = value;
            else if (field == QLatin1String("area09_name") && !value.isEmpty())
                area = value;
            else if ((field == QLatin1String("area08_name") || field == QLatin1String("builtup_name")) &&
                     area.isEmpty())
                area = value;
        }
    }
    // Name "Main" and number "12" give "Main, 12"; either one alone is returned as it is. An empty
    // result tells mapAddresses to look for a further street.
    QString street() const
    {
        if (!name.isEmpty() && !number.isEmpty())
            return name + QStringLiteral(", ") + number;
        return name.isEmpty() ? number : name;
    }
};

} // namespace

// Turns the type names in the settings into the model numbers that nearestUserObjectNames queries.
// Exceptions are reported and not passed on, so models gathered before one stay in the list.
void TrackerSubsystem::nearestObjectModelsUpdate()
{
    // Cleared before the map check, so that without a map no model numbers of an earlier one
    // remain.
    m_nearestObjectModels.clear();
    if (!mapDoc())
        return;
    try {
        std::set<const UserEntityCoreProfile*> profiles;
        UserEntityCoreProfile::allProfiles(profiles);
        const beacon::ROperator settings(sfsDoc(), L"/TRACKER");
        const QString types = QString::fromStdWString(settings.read(L"nearest_objects_types", std::nothrow));
        for (const QString& type : types.split(QLatin1Char(';'))) {
            const std::string name = type.toStdString();
            for (const UserEntityCoreProfile* profile : profiles) {
                if (profile->name() != name)
                    continue;
                const std::vector<unsigned> models =
                    UserEntityCoreProfile::profileUserModelIDs(name, true, false, false, false);
                // A type listed twice adds its models twice. This costs a query but changes no
                // name, because an equally distant hit does not replace the first.
                m_nearestObjectModels.insert(m_nearestObjectModels.end(), models.begin(), models.end());
                break;
            }
        }
    } catch (velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
    } catch (std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    }
}

// The result has one entry per position, and an entry left empty means that no object was found
// for it.
std::vector<std::wstring> TrackerSubsystem::nearestUserObjectNames(const std::vector<vhl::VhlData>& positions)
{
    std::vector<std::wstring> names(positions.size());
    // The list is loaded on first use. While it stays empty, each call reads the settings again.
    if (m_nearestObjectModels.empty())
        nearestObjectModelsUpdate();
    if (m_nearestObjectModels.empty() || positions.empty())
        return names;
    const std::vector<Point32bit> places = placesOf(positions);
    // One query per type for the whole list; each position is named by the nearest object of
    // any chosen type within reach.
    std::vector<std::uint32_t> best(positions.size(), kNoHit);
    for (const unsigned model : m_nearestObjectModels) {
        std::vector<MpvDistance> found;
        emit cbkEntitiesMultiple(places, model, kAnyModel, m_nearestObjectsDistance, found);
        // Both sizes bound the loop because found stays empty when nothing answers the signal.
        for (std::size_t i = 0; i < positions.size() && i < found.size(); ++i) {
            const MpvDistance& hit = found[i];
            const std::uint32_t distance = distanceOf(hit);
            // With hits at 80 and then 30 the second object gives the name; at equal distances the
            // model queried first keeps it.
            if (distance > m_nearestObjectsDistance || distance >= best[i])
                continue;
            kanagom::usrObject object;
            if (!UserEntityCoreProfile::findUserObject(app().tube(), hit.m_ids.m_category, hit.m_ids.m_entity,
                                                       object))
                continue;
            // Lowered only once the object has been loaded, so a hit that cannot be loaded does
            // not shut out a farther one of another model.
            best[i] = distance;
            names[i] = object.attrc("name").value(L"");
        }
    }
    return names;
}

// Asks for the nearest streets of all positions in one query, then refines each position on its
// own. Entries stay empty where no text was found.
std::vector<std::wstring> TrackerSubsystem::mapAddresses(const std::vector<vhl::VhlData>& positions)
{
    std::vector<std::wstring> addresses(positions.size());
    const std::vector<Point32bit> places = placesOf(positions);
    std::vector<MpvDistance> hits;
    emit cbkEntitiesMultiple(places, kStreetCategory, kAnyModel, kStreetReach, hits);
    if (hits.empty())
        return addresses;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const std::uint32_t distance = i < hits.size() ? distanceOf(hits[i]) : kNoHit;
        // Without a street within reach the text stays empty; the area search below runs only for
        // positions that have a street hit.
        if (distance > kStreetReach)
            continue;
        StreetFields fields;
        QString type;
        QStringList names, userNames, values;
        int idType = 0, idObject = 0;
        emit translateMpv(hits[i].m_ids, type, names, userNames, values, idType, idObject);
        fields.scan(names, values);
        QString street = fields.street();
        // The nearest street can lack both name and number. The first of the further streets that
        // has a text is then used, marked as "near".
        if (street.isEmpty()) {
            std::vector<MpvDistance> near;
            emit cbkFindNearest(places[i], kStreetCategory, kAnyModel, kFurtherStreets, kStreetReach, near);
            for (const MpvDistance& hit : near) {
                // The lists are reused between entities and must start empty. The fields object is
                // deliberately not reset: an area met in one entity stays available for the final
                // text.
                names.clear(), userNames.clear(), values.clear();
                emit translateMpv(hit.m_ids, type, names, userNames, values, idType, idObject);
                fields.scan(names, values);
                street = fields.street();
                if (!street.isEmpty()) {
                    street = tr("near") + QLatin1Char(' ') + street;
                    break;
                }
            }
        }
        if (street.isEmpty()) {
            std::vector<MpvDistance> areas;
            // Asked only when no street gave a text. The name found replaces an area from the
            // street fields; it stands alone at distance 0, inside the area, and gets "near"
            // otherwise.
            emit cbkEntitiesMultiple({places[i]}, kAreaCategory, kAnyModel, kAreaReach, areas);
            if (!areas.empty() && distanceOf(areas.front()) != kNoHit) {
                QString name, description;
                emit translateMpv(areas.front().m_ids, name, type, description, idType, idObject);
                fields.area = distanceOf(areas.front()) == 0 ? name : tr("near") + QLatin1Char(' ') + name;
            }
        }
        // The area is the fallback. With street "Main, 12" and area "Oldtown", a distance of 30
        // gives "Main, 12 (Oldtown)" and one of 120 gives "Oldtown". The distance is that of the
        // first street hit, even when the text came from a further street.
        QString address = fields.area;
        if (!street.isEmpty() && distance <= kStreetTextReach) {
            address = street;
            if (!fields.area.isEmpty())
                address += QStringLiteral(" (") + fields.area + QLatin1Char(')');
        }
        addresses[i] = address.toStdWString();
    }
    return addresses;
}

// Object names take precedence, and the map fills only the gaps. The map is asked for the whole
// list as soon as one name is missing, and not at all for an empty list.
void TrackerSubsystem::positionsAddresses(const std::vector<vhl::VhlData>& positions,
                                          std::vector<std::wstring>& addresses)
{
    std::vector<std::wstring> result = nearestUserObjectNames(positions);
    if (std::any_of(result.begin(), result.end(), [](const std::wstring& name) { return name.empty(); })) {
        const std::vector<std::wstring> map = mapAddresses(positions);
        for (std::size_t i = 0; i < result.size(); ++i)
            if (result[i].empty())
                result[i] = map[i];
    }
    addresses = std::move(result);
}

QString TrackerSubsystem::positionAddress(const vhl::VhlData& position)
{
    std::vector<std::wstring> addresses;
    positionsAddresses({position}, addresses);
    return addresses.empty() ? QString() : QString::fromStdWString(addresses.front());
}

} // namespace tracker
