#include "profiles/user_entity_core_profile.h"

#include "common/data_version.h"
#include "common/exception.h"
#include "common/log_file.h"
#include "common/number.h"
#include "kanagom/highlights_profile.h"
#include "kanagom/tube.h"
#include "kanagom/usr_object_loose.h"

#include <algorithm>

using namespace kanagom;

std::map<unsigned, CategoryParams> UserEntityCoreProfile::m_categories;

namespace {

const _attr_dscr kCoreAttributes[] = {
    {"map_ids_array", atMpvIdsArray, nullptr, L"Array of mpv ids", -1, nullptr, false, L"0", false},
    {"min_zoom", atInt, nullptr, L"Minimal zoom to show the object", -1, nullptr, false, L"0", true},
    {"max_zoom", atInt, nullptr, L"Maximal zoom to show the object", -1, nullptr, false, L"2147483647", true},
    {"status", atInt, nullptr, L"Object status (visibility, etc.)", -1, nullptr, true, L"2", true},
    {"name", atWstring, L"Name", L"User object name", 64, nullptr, true, L"", true},
    {"description", atWstring, L"Description", L"User object description", 128, nullptr, true, L"", true},
    {"hidden", atBool, nullptr, L"Hidden from user", -1, nullptr, false, L"0", false},
    {"highlightable", atBool, nullptr, L"User object is highlightable on the map", -1, nullptr, false, L"1", true},
    {"highlight_ids", atUintArray, nullptr, L"User object highlight ids", -1, nullptr, false, L"", false},
    {nullptr, atNull, nullptr, nullptr, 0, nullptr, false, nullptr, false},
};

const _action_dscr kCoreActions[] = {
    {"map_closed", "", L"Clear map entity ids", L"Clear map entity ids"},
    {"map_opened", "EffectorMeat", L"Get new map entity ids", L"Get new map entity ids"},
    {"set_name", "", L"Set name", L"Set user object name"},
    {"set_description", "", L"Set description", L"Set user object description"},
    {"set_hidden", "", L"Set hidden flag", L"Set user object is hidden"},
    {"set_visible", "", L"Set visibility", L"Set user object visibility"},
    {"set_min_max_zoom", "", L"Set min and max zooms", L"Set min and max visibility zooms"},
    {"set_highlightable", "", L"Set highlightability", L"Set user object highlightability"},
    {"show", "EffectorMeat", L"Show", L"Show user object on the map"},
    {"hide", "EffectorMeat", L"Hide", L"Hide user object on the map"},
    {"highlight", "EffectorMeat", L"Highlight", L"Highlight user object on the map"},
    {nullptr, nullptr, nullptr, nullptr},
};

usrObjectLoose filterOf(const char* name, const attribute& value)
{
    usrObjectLoose filter;
    *filter.attp(name) = value;
    return filter;
}

usrObjectLoose byId(unsigned id)
{
    return filterOf("_id", attribute(id));
}

// Ends a search however the walk ends.
class Search {
public:
    Search(const tube& base, const attrSet& filter) : m_base(base), m_cursor(base.search(filter)) {}
    ~Search() { m_base.release(m_cursor); }
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;
    std::vector<usrObject> next(unsigned count) { return m_base.fetch(m_cursor, count); }

private:
    const tube& m_base;
    _posCursor* m_cursor;
};

// Sets a flag for its life.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~FlagScope() { m_flag = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_flag;
};

} // namespace

namespace user_entity {

std::vector<MpvIds>& mapIds(usrObject& object)
{
    attribute& cell = object.attr("map_ids_array");
    if (cell.type() != atMpvIdsArray)
        cell = std::vector<MpvIds>();
    return cell.mpvArray();
}

const std::vector<MpvIds>& mapIds(const usrObject& object)
{
    static const std::vector<MpvIds> none;
    const auto& names = object.getNames();
    const auto found = names.find("map_ids_array");
    if (found == names.end())
        return none;
    const attribute& cell = object.attrc(found->second);
    return cell.type() == atMpvIdsArray ? cell.mpvArray() : none;
}

} // namespace user_entity

using user_entity::mapIds;
using user_entity::read;

// ---------------------------------------------------------------------------------------------
// Construction

UserEntityCoreProfile::UserEntityCoreProfile(tube* base, HighlightsProfile* highlights)
    : profile(base), m_deletingAll(false), m_highlightsProfile(highlights), m_mapEffectorBlockCount(0)
{
    UserEntityCoreProfile::init();
}

UserEntityCoreProfile::UserEntityCoreProfile()
    : m_deletingAll(false), m_highlightsProfile(nullptr), m_mapEffectorBlockCount(0)
{
}

UserEntityCoreProfile::UserEntityCoreProfile(const UserEntityCoreProfile& other) = default;
UserEntityCoreProfile& UserEntityCoreProfile::operator=(const UserEntityCoreProfile& other) = default;
UserEntityCoreProfile::~UserEntityCoreProfile() = default;

std::string UserEntityCoreProfile::name() const
{
    return "user_entity_core";
}

void UserEntityCoreProfile::init()
{
    parse_dscr(kCoreAttributes, kCoreActions, true);
    const std::size_t size = static_cast<std::size_t>(numOfActions());
    if (m_actionDoTable.size() < size) {
        m_actionDoTable.resize(size, nullptr);
        m_actIsEnabledTable.resize(size, nullptr);
    }
    using Self = UserEntityCoreProfile;
    const std::pair<const char*, std::pair<ActionDo, ActionEnabled>> rows[] = {
        {"map_closed", {&Self::action_mapClosed, &Self::action_isMapClosedEnabled}},
        {"map_opened", {&Self::action_mapOpened, &Self::action_isMapOpenedEnabled}},
        {"set_name", {&Self::action_setName, &Self::action_isSetAttributeEnabled}},
        {"set_description", {&Self::action_setDescription, &Self::action_isSetAttributeEnabled}},
        {"set_hidden", {&Self::action_setHidden, &Self::action_isSetAttributeEnabled}},
        {"set_visible", {&Self::action_setVisible, &Self::action_isSetAttributeEnabled}},
        {"set_min_max_zoom", {&Self::action_setMinMaxZoom, &Self::action_isSetAttributeEnabled}},
        {"set_highlightable", {&Self::action_setHighlightable, &Self::action_isSetAttributeEnabled}},
        {"show", {&Self::action_show, &Self::action_isShowActionEnabled}},
        {"hide", {&Self::action_hide, &Self::action_isHideActionEnabled}},
        {"highlight", {&Self::action_highlight, &Self::action_isHighlightActionEnabled}},
    };
    for (const auto& row : rows) {
        const auto index = static_cast<std::size_t>(actIdx(row.first));
        m_actionDoTable[index] = row.second.first;
        m_actIsEnabledTable[index] = row.second.second;
    }
    m_mapEffectorBlockCount = 0;
}

void UserEntityCoreProfile::appendAttributes(const _attr_dscr* rows)
{
    parse_dscr(rows, nullptr, true);
}

// ---------------------------------------------------------------------------------------------
// Dispatch

bool UserEntityCoreProfile::actionDo(int, const attrSet*)
{
    return false;
}

bool UserEntityCoreProfile::actionDo(usrObject& object, int action, const attrSet* params)
{
    if (action < 0 || action >= numOfActions())
        return false;
    const auto index = static_cast<std::size_t>(action);
    // An action the core does not perform (a derived profile's own) succeeds without effect.
    if (index >= m_actionDoTable.size() || !m_actionDoTable[index])
        return true;
    return (this->*m_actionDoTable[index])(object, params);
}

bool UserEntityCoreProfile::actIsEnabled(usrObject& object, int action) const
{
    if (action < 0)
        return false;
    const auto index = static_cast<std::size_t>(action);
    // Nothing to run is nothing to enable.
    if (index >= m_actIsEnabledTable.size() || !m_actIsEnabledTable[index])
        return false;
    return (this->*m_actIsEnabledTable[index])(object);
}

bool UserEntityCoreProfile::actionCreate(usrObject& object)
{
    return action_mapOpened(object, nullptr);
}

bool UserEntityCoreProfile::actionDestroy(usrObject& object)
{
    RedrawBlocker bracket(*this);
    if (!m_deletingAll) {
        if (!action_hide(object, nullptr))
            return false;
        const unsigned short sheet = userSheet();
        for (const MpvIds& entry : std::vector<MpvIds>(mapIds(std::as_const(object))))
            if (entry.m_sheet == sheet)
                ungetEntityID(entry.m_category);
    }
    tube* store = base();
    const std::vector<unsigned> highlights = read(&object, "highlight_ids", std::vector<unsigned>());
    if (!store || highlights.empty())
        return true;
    usrObjectLoose params;
    *params.attp("source_mpv_data") = mapIds(std::as_const(object));
    for (const unsigned h : highlights) {
        const usrObjectLoose filter = byId(h);
        const std::vector<usrObject> found = store->fetch(filter);
        if (!found.empty() && read(&found.front(), "highlight_data", std::vector<unsigned short>()).empty())
            store->erase(filter);
        store->apply(filter, "remove_source_data", &params);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Objects and the tube

unsigned UserEntityCoreProfile::UO2ID(const usrObject& object) const
{
    return read(&object, "_id", 0u);
}

bool UserEntityCoreProfile::ID2UO(unsigned id, usrObject& found) const
{
    if (!base())
        return false;
    const std::vector<usrObject> objects = base()->fetch(byId(id));
    if (objects.empty())
        return false;
    found = objects.front();
    return true;
}

bool UserEntityCoreProfile::apply(unsigned id, const char* action, const attrSet* params) const
{
    return base() && base()->apply(byId(id), action, params);
}

bool UserEntityCoreProfile::erase(unsigned id) const
{
    return base() && erase(base(), id);
}

bool UserEntityCoreProfile::erase(tube* store, unsigned id)
{
    return store && store->erase(byId(id)) == 1;
}

bool UserEntityCoreProfile::findUserObject(const tube* store, unsigned category, unsigned entity, usrObject& found)
{
    if (!store)
        return false;
    Search search(*store, usrObjectLoose());
    for (;;) {
        const std::vector<usrObject> batch = search.next(kBatch);
        if (batch.empty())
            return false;
        for (const usrObject& object : batch) {
            for (const MpvIds& entry : mapIds(object)) {
                if (entry.m_category == category && entry.m_entity == entity) {
                    found = object;
                    return true;
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The category registry

bool UserEntityCoreProfile::isCategoryUser(unsigned category)
{
    return m_categories.count(category) != 0;
}

void UserEntityCoreProfile::allProfiles(std::set<const UserEntityCoreProfile*>& profiles)
{
    profiles.clear();
    for (const auto& entry : m_categories)
        profiles.insert(entry.second.m_profile);
}

void UserEntityCoreProfile::allProfiles(std::vector<std::string>& names, std::vector<std::wstring>& userNames)
{
    names.clear();
    userNames.clear();
    for (const auto& entry : m_categories) {
        const UserEntityCoreProfile* owner = entry.second.m_profile;
        if (!owner)
            continue;
        std::string profileName = owner->name();
        if (std::find(names.begin(), names.end(), profileName) != names.end())
            continue;
        names.push_back(std::move(profileName));
        userNames.push_back(owner->userName());
    }
}

std::vector<unsigned> UserEntityCoreProfile::profileUserModelIDs(const std::string& profileName, bool pictures,
                                                                 bool texts, bool lines, bool areas)
{
    std::vector<unsigned> ids;
    for (const auto& [category, params] : m_categories) {
        if (!params.m_profile || params.m_profile->name() != profileName)
            continue;
        const int kind = params.m_dataMeaning;
        if ((kind == dmIcon && pictures) || (kind == dmText && texts) || (kind == dmLine && lines) ||
            (kind == dmArea && areas))
            ids.push_back(category);
    }
    return ids;
}

void UserEntityCoreProfile::resetCategories()
{
    m_categories.clear();
}

unsigned UserEntityCoreProfile::unusedCategoryId(const UserEntityCoreProfile* creator, int dataMeaning, int minZoom,
                                                 int maxZoom, int status) const
{
    attribute id(atUint);
    if (!meat("unused_id", {}, {&id}))
        return 0;
    const unsigned category = id.value(0u);
    m_categories[category] = CategoryParams{creator, dataMeaning, minZoom, maxZoom, status, 0, 0};
    return category;
}

// A category nobody registered is left alone: a lookup never makes one.
unsigned UserEntityCoreProfile::getEntityID(unsigned category)
{
    const auto found = m_categories.find(category);
    if (found == m_categories.end())
        return 0;
    // Entity numbers are 16-bit: a full category refuses the next object rather than give it
    // a number that wraps onto one in use.
    if (found->second.m_lastEntityId >= 0xFFFF) {
        g_log.error(false, L"User objects: category %u already numbers 65,535 objects, as many as it can: "
                           L"the next object is not drawn",
                    category);
        return 0;
    }
    ++found->second.m_useCount;
    return ++found->second.m_lastEntityId;
}

void UserEntityCoreProfile::ungetEntityID(unsigned category)
{
    const auto found = m_categories.find(category);
    if (found == m_categories.end() || found->second.m_useCount == 0)
        return;
    if (--found->second.m_useCount != 0)
        return;
    if (hasMeat()) {
        const attribute id(category);
        meat("remove_category", {&id});
    }
    m_categories.erase(found);
    modelDestroyed(category);
}

bool UserEntityCoreProfile::categoryParams(unsigned category, CategoryParams& params)
{
    const auto found = m_categories.find(category);
    if (found == m_categories.end())
        return false;
    params = found->second;
    return true;
}

void UserEntityCoreProfile::modelDestroyed(unsigned) {}

DataMeaning UserEntityCoreProfile::_dataMeaning(unsigned category) const
{
    effector* find = eff("EffectorFind");
    if (!find)
        return dmNone;
    const attribute in(category);
    attribute out(atUint);
    if (!oper(operCode(find, "data_meaning"), &in, &out))
        return dmNone;
    const unsigned kind = out.value(0u);
    return kind <= dmArea ? static_cast<DataMeaning>(kind) : dmNone;
}

// ---------------------------------------------------------------------------------------------
// The map effector

bool UserEntityCoreProfile::hasMeat() const
{
    return eff("EffectorMeat") != nullptr;
}

bool UserEntityCoreProfile::meat(const char* operation, const std::vector<const attribute*>& in,
                                 const std::vector<attribute*>& out) const
{
    effector* map = eff("EffectorMeat");
    return map && oper(operCode(map, operation), in, out);
}

void UserEntityCoreProfile::blockRedraw(const UserEntityCoreProfile& profile, bool on)
{
    const attribute value(on);
    profile.meat("block_redraw", {&value});
}

RedrawBlocker::RedrawBlocker(const UserEntityCoreProfile& profile) : m_profile(profile)
{
    UserEntityCoreProfile::blockRedraw(m_profile, true);
}

RedrawBlocker::~RedrawBlocker()
{
    try {
        UserEntityCoreProfile::blockRedraw(m_profile, false);
    } catch (velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
}

const wchar_t* UserEntityCoreProfile::drawerStatus(int status)
{
    static const wchar_t* const names[] = {L"hidden", L"loaded", L"visible", L"blinking"};
    if (status < 0)
        return names[0];
    return status > 3 ? names[2] : names[status];
}

std::wstring UserEntityCoreProfile::_zoom2string(int zoom)
{
    if (zoom == 0)
        return L"minimum";
    if (zoom == kMaxZoom)
        return L"maximum";
    return velm::WNumber::toWstring(zoom / 1000.0, 5);
}

unsigned short UserEntityCoreProfile::userSheet()
{
    static const unsigned short sheet = velm::atlasID2Index("user");
    return sheet;
}

UserEntityCoreProfile::Placement UserEntityCoreProfile::placementOf(const usrObject& object)
{
    Placement placement;
    placement.m_status = read(&object, "status", 2);
    placement.m_minZoom = read(&object, "min_zoom", 0);
    placement.m_maxZoom = read(&object, "max_zoom", kMaxZoom);
    return placement;
}

void UserEntityCoreProfile::appendUserEntry(usrObject& object, unsigned category)
{
    mapIds(object).emplace_back(static_cast<std::uint16_t>(category), userSheet(), 0, 0);
}

void UserEntityCoreProfile::dropEntries(usrObject& object, DataMeaning meaning)
{
    std::vector<MpvIds>& entries = mapIds(object);
    std::vector<MpvIds> kept;
    kept.reserve(entries.size());
    for (const MpvIds& entry : entries) {
        if (_dataMeaning(entry.m_category) == meaning)
            ungetEntityID(entry.m_category);
        else
            kept.push_back(entry);
    }
    mapIds(object) = std::move(kept);
}

bool UserEntityCoreProfile::numberEntries(usrObject& object, DataMeaning meaning)
{
    const unsigned short sheet = userSheet();
    std::vector<MpvIds>& entries = mapIds(object);
    bool all = true;
    for (auto entry = entries.begin(); entry != entries.end();) {
        if (entry->m_sheet != sheet || entry->m_entity != 0 ||
            (meaning != dmNone && _dataMeaning(entry->m_category) != meaning)) {
            ++entry;
            continue;
        }
        entry->m_entity = static_cast<std::uint16_t>(getEntityID(entry->m_category));
        // A full category took no number: the entry goes, so that nothing gives one back for it.
        if (entry->m_entity == 0 && m_categories.count(entry->m_category)) {
            entry = entries.erase(entry);
            all = false;
            continue;
        }
        ++entry;
    }
    return all;
}

// ---------------------------------------------------------------------------------------------
// Blocking and the map's life

void UserEntityCoreProfile::blockMapEffector()
{
    ++m_mapEffectorBlockCount;
}

void UserEntityCoreProfile::unblockMapEffector()
{
    if (m_mapEffectorBlockCount == 0) {
        // An unblock without its block must not leave the profile blocked for good.
        g_log.warning(false, L"UserEntityCoreProfile::unblockMapEffector without a block, profile %hs", name().c_str());
        return;
    }
    if (--m_mapEffectorBlockCount != 0 || !base() || !hasMeat())
        return;
    Search search(*base(), filterOf("_profile", attribute(name().c_str())));
    for (;;) {
        const std::vector<usrObject> batch = search.next(kBatch);
        if (batch.empty())
            return;
        std::map<unsigned, std::vector<usrObject>> byCategory;
        for (const usrObject& object : batch)
            for (const MpvIds& entry : mapIds(object))
                byCategory[entry.m_category].push_back(object);
        for (const auto& [category, objects] : byCategory)
            createMapEntities(category, objects);
    }
}

void UserEntityCoreProfile::mapOpened()
{
    if (!base() || !hasMeat())
        return;
    RedrawBlocker bracket(*this);
    blockMapEffector();
    base()->apply(filterOf("_profile", attribute(name().c_str())), "map_opened", nullptr);
    unblockMapEffector();
}

void UserEntityCoreProfile::mapClosed()
{
    if (!base())
        return;
    RedrawBlocker bracket(*this);
    blockMapEffector();
    base()->apply(filterOf("_profile", attribute(name().c_str())), "map_closed", nullptr);
    unblockMapEffector();
}

void UserEntityCoreProfile::mapChanged()
{
    RedrawBlocker bracket(*this);
    mapClosed();
    mapOpened();
}

void UserEntityCoreProfile::deleteAllUserObjects()
{
    if (!base())
        return;
    RedrawBlocker bracket(*this);
    {
        FlagScope deleting(m_deletingAll);
        base()->erase(filterOf("_profile", attribute(name().c_str())));
    }
    // Collected first: what a category's removal runs may remove others.
    std::vector<unsigned> own;
    for (const auto& entry : m_categories)
        if (entry.second.m_profile == this)
            own.push_back(entry.first);
    const bool onMap = hasMeat();
    for (const unsigned category : own) {
        if (m_categories.erase(category) == 0)
            continue;
        if (onMap) {
            const attribute id(category);
            meat("remove_category", {&id});
        }
        modelDestroyed(category);
    }
}

bool UserEntityCoreProfile::addEntries(const usrObject& object, DataMeaning meaning, const char* operation,
                                       const std::vector<const attribute*>& further) const
{
    if (!hasMeat())
        return false;
    bool all = true;
    for (const MpvIds& entry : mapIds(object)) {
        if (_dataMeaning(entry.m_category) != meaning)
            continue;
        const attribute category(static_cast<unsigned>(entry.m_category));
        const attribute entity(static_cast<unsigned>(entry.m_entity));
        std::vector<const attribute*> in{&category, &entity};
        in.insert(in.end(), further.begin(), further.end());
        all = meat(operation, in) && all;
    }
    return all;
}

void UserEntityCoreProfile::addShownEntities(unsigned category, DataMeaning meaning,
                                             const std::vector<usrObject>& objects, const char* operation,
                                             const std::function<std::wstring(const usrObject&)>& labelOf) const
{
    if (objects.empty() || !hasMeat() || _dataMeaning(category) != meaning)
        return;
    std::vector<unsigned> entities;
    std::vector<TmPoint<int>> points;
    std::vector<std::wstring> labels;
    for (const usrObject& object : objects) {
        if (read(&object, "status", 2) <= 0)
            continue;
        for (const MpvIds& entry : mapIds(object)) {
            if (entry.m_category != category)
                continue;
            entities.push_back(entry.m_entity);
            points.push_back(read(&object, "position", TmPoint<int>(0, 0)));
            if (labelOf)
                labels.push_back(labelOf(object));
        }
    }
    if (entities.empty())
        return;
    RedrawBlocker bracket(*this);
    const attribute id(category);
    const attribute numbers(entities);
    const attribute positions(points);
    const attribute texts(labels);
    if (labelOf)
        meat(operation, {&id, &numbers, &positions, &texts});
    else
        meat(operation, {&id, &numbers, &positions});
}
