#pragma once

// The base profile of every user object that is drawn on the map as user entities (icons, texts,
// lines, areas and the plug-ins' kinds derived from them).
//
// Each object names its map entities in "map_ids_array": one entry per entity, with a user map
// category and an entity number in it. Categories are made, filled and removed only through the
// tube's "EffectorMeat", which is there while a map is open. Objects that share their drawing
// style, zooms and status share one category; entity numbers count up per category and a
// category leaves the map with its last number.
//
// The registry of user categories is one table for the whole process, whatever profile made
// them. Everything here runs in the GUI thread and takes no lock.
//
// Every step that touches the map runs inside a redraw bracket (RedrawBlocker), so the map is
// redrawn once per operation. Objects created while the profile is blocked (blockMapEffector)
// get their categories and numbers at once and their entities at the outermost unblock, handed
// to the map category by category in batches of 10000 objects.

#include "common/rovenna_export.h"
#include "common/data_meaning.h"
#include "kanagom/attribute.h"
#include "kanagom/map_values.h"
#include "kanagom/profile.h"
#include "kanagom/usr_object.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class HighlightsProfile;
class UserEntityCoreProfile;

// What a registered user category was made for (all fields 32-bit).
struct CategoryParams {
    const UserEntityCoreProfile* m_profile = nullptr;
    int m_dataMeaning = -1;
    int m_minZoom = -1;
    int m_maxZoom = -1;
    int m_status = -1;
    unsigned m_lastEntityId = 0;
    unsigned m_useCount = 0;
};

class ROVENNA_EXPORT UserEntityCoreProfile : public kanagom::profile {
public:
    // Objects are fetched and drawn this many at a time when the map opens.
    static constexpr unsigned kBatch = 10000;
    static constexpr int kMaxZoom = 2147483647;

    UserEntityCoreProfile(kanagom::tube* base, HighlightsProfile* highlights);
    // No tube, no highlights, no descriptions: the virtual base of the point profiles.
    UserEntityCoreProfile();
    UserEntityCoreProfile(const UserEntityCoreProfile& other);
    UserEntityCoreProfile& operator=(const UserEntityCoreProfile& other);
    ~UserEntityCoreProfile() override;

    std::string name() const override;
    bool actionDo(int action, const kanagom::attrSet* params) override;
    bool actionDo(kanagom::usrObject& object, int action, const kanagom::attrSet* params) override;
    // "map_opened" without parameters.
    bool actionCreate(kanagom::usrObject& object) override;
    bool actionDestroy(kanagom::usrObject& object) override;
    bool actIsEnabled(kanagom::usrObject& object, int action) const override;

    // Fills the descriptions and the action tables; safe to run again.
    virtual void init();
    // A category of this profile was removed from the map and the registry.
    virtual void modelDestroyed(unsigned category);
    // Finds or makes the category the object's drawing calls for and names it in the object's
    // "map_ids_array" (entity number 0); false when the map refuses a new category.
    virtual bool createCategory(kanagom::usrObject& object) = 0;
    // Adds the object's entities of the profile's kind; the AND of the map's answers.
    virtual bool createEntity(const kanagom::usrObject& object) const = 0;
    // Adds the entities that the objects have in the category, in one go where it can.
    virtual void createMapEntities(unsigned category, const std::vector<kanagom::usrObject>& objects) const = 0;
    // Erases the object with that "_id" from the tube.
    virtual bool erase(unsigned id) const;
    // Erases every object of the profile from the tube and removes the profile's categories.
    virtual void deleteAllUserObjects();

    void setHighlightsProfile(HighlightsProfile* highlights) { m_highlightsProfile = highlights; }
    // Further attribute rows, appended; names already present keep their first description.
    void appendAttributes(const kanagom::_attr_dscr* rows);
    // Runs the action on the object with that "_id".
    bool apply(unsigned id, const char* action, const kanagom::attrSet* params) const;

    // True when exactly one object with that "_id" was erased.
    static bool erase(kanagom::tube* base, unsigned id);
    // The object that owns the entity (category, entity number) of a user category.
    static bool findUserObject(const kanagom::tube* base, unsigned category, unsigned entity,
                               kanagom::usrObject& found);
    static bool isCategoryUser(unsigned category);
    // Every profile instance that has a registered category.
    static void allProfiles(std::set<const UserEntityCoreProfile*>& profiles);
    // Each profile name with a registered category once, with the display name of the first
    // profile met under it (categories in ascending order).
    static void allProfiles(std::vector<std::string>& names, std::vector<std::wstring>& userNames);
    // The registered categories of profiles of that name holding the kinds asked for.
    static std::vector<unsigned> profileUserModelIDs(const std::string& profileName, bool pictures, bool texts,
                                                     bool lines, bool areas);
    // Forgets every registered category without touching the map; for tests, which make many
    // fake maps in one process.
    static void resetCategories();

    void blockMapEffector();
    void unblockMapEffector();
    // Gives every object of the profile its categories and entities on a newly opened map.
    void mapOpened();
    // Gives back every entity number; the categories leave the map with their last number.
    void mapClosed();
    void mapChanged();

    // Runs "block_redraw" of the profile's "EffectorMeat" when there is one.
    static void blockRedraw(const UserEntityCoreProfile& profile, bool on);

    // The map's name for an object status (0 to 3); lower is hidden, higher visible.
    static const wchar_t* drawerStatus(int status);
    // "minimum", "maximum" or the zoom in metres per pixel with 5 decimals.
    static std::wstring _zoom2string(int zoom);
    // The sheet index of the entries this profile makes.
    static unsigned short userSheet();

protected:
    using ActionDo = bool (UserEntityCoreProfile::*)(kanagom::usrObject&, const kanagom::attrSet*);
    using ActionEnabled = bool (UserEntityCoreProfile::*)(kanagom::usrObject&) const;

    // The drawing placement every category key carries besides the style.
    struct Placement {
        int m_minZoom = 0;
        int m_maxZoom = kMaxZoom;
        int m_status = 2;
    };
    using ModelParams = std::vector<std::pair<const char*, std::wstring>>;

    unsigned UO2ID(const kanagom::usrObject& object) const;
    bool ID2UO(unsigned id, kanagom::usrObject& found) const;
    bool mapEffectorBlocked() const { return m_mapEffectorBlockCount != 0; }

    unsigned unusedCategoryId(const UserEntityCoreProfile* creator, int dataMeaning, int minZoom, int maxZoom,
                              int status) const;
    unsigned getEntityID(unsigned category);
    void ungetEntityID(unsigned category);
    static bool categoryParams(unsigned category, CategoryParams& params);
    // What the map says the category holds (0 when it cannot tell).
    DataMeaning _dataMeaning(unsigned category) const;

    bool hasMeat() const;
    // Runs an operation of "EffectorMeat"; false without one.
    bool meat(const char* operation, const std::vector<const kanagom::attribute*>& in,
              const std::vector<kanagom::attribute*>& out = {}) const;

    // The category registered for this profile, the kind and the placement among the candidates
    // of a style; else a new one, made on the map with the common model parameters around the
    // style's own. Appends the object's entry either way.
    template <typename Key, typename StyleParams>
    bool placeInCategory(kanagom::usrObject& object, std::multimap<Key, unsigned>& models, const Key& key,
                         DataMeaning meaning, const Placement& placement, StyleParams styleParams);
    static Placement placementOf(const kanagom::usrObject& object);
    static void appendUserEntry(kanagom::usrObject& object, unsigned category);
    // Removes the entries of categories holding that kind, giving their numbers back.
    void dropEntries(kanagom::usrObject& object, DataMeaning meaning);
    // Numbers the entries of that kind (every kind for dmNone) that have none yet; false when a
    // full category refused one (its entry is dropped).
    bool numberEntries(kanagom::usrObject& object, DataMeaning meaning);

    bool action_isMapClosedEnabled(kanagom::usrObject& object) const;
    bool action_isMapOpenedEnabled(kanagom::usrObject& object) const;
    bool action_isSetAttributeEnabled(kanagom::usrObject& object) const;
    bool action_isShowActionEnabled(kanagom::usrObject& object) const;
    bool action_isHideActionEnabled(kanagom::usrObject& object) const;
    bool action_isHighlightActionEnabled(kanagom::usrObject& object) const;

    bool action_mapClosed(kanagom::usrObject& object, const kanagom::attrSet* params);
    bool action_mapOpened(kanagom::usrObject& object, const kanagom::attrSet* params);
    bool action_setName(kanagom::usrObject& object, const kanagom::attrSet* params);
    bool action_setDescription(kanagom::usrObject& object, const kanagom::attrSet* params);
    bool action_setHidden(kanagom::usrObject& object, const kanagom::attrSet* params);
    bool action_setVisible(kanagom::usrObject& object, const kanagom::attrSet* params);
    bool action_setMinMaxZoom(kanagom::usrObject& object, const kanagom::attrSet* params);
    bool action_setHighlightable(kanagom::usrObject& object, const kanagom::attrSet* params);
    bool action_show(kanagom::usrObject& object, const kanagom::attrSet* params);
    bool action_hide(kanagom::usrObject& object, const kanagom::attrSet* params);
    bool action_highlight(kanagom::usrObject& object, const kanagom::attrSet* params);

    // Adds the line or area entity of every entry whose category holds lines or areas, from the
    // object's "coordinates"; the AND of the map's answers.
    bool createShapeEntities(const kanagom::usrObject& object) const;
    // Adds the entity of every entry of the object whose category holds that kind, through the
    // operation with the category, the entity and the further arguments; the AND of the map's
    // answers, false without a map.
    bool addEntries(const kanagom::usrObject& object, DataMeaning meaning, const char* operation,
                    const std::vector<const kanagom::attribute*>& further) const;
    // Hands the map, in one call of the operation, the entities in the category (when it holds
    // that kind) of the objects that are not hidden, with their positions and, when labelOf is
    // given, their labels.
    void addShownEntities(unsigned category, DataMeaning meaning, const std::vector<kanagom::usrObject>& objects,
                          const char* operation,
                          const std::function<std::wstring(const kanagom::usrObject&)>& labelOf = nullptr) const;

    // A style attribute changes: unless it is the same, the object leaves its categories of that
    // kind for the one the new style calls for (made by the class's own createCategory) and is
    // drawn again when visible.
    bool restyle(kanagom::usrObject& object, const kanagom::attrSet* params, const char* attributeName,
                 DataMeaning meaning, const std::function<bool(kanagom::usrObject&)>& ownCreateCategory);
    // Copies the named attribute of the parameters into the object; false when it has none.
    static bool copyParameter(kanagom::usrObject& object, const kanagom::attrSet* params, const char* name);

    bool m_deletingAll;
    HighlightsProfile* m_highlightsProfile;
    std::vector<ActionEnabled> m_actIsEnabledTable;
    std::vector<ActionDo> m_actionDoTable;
    unsigned m_mapEffectorBlockCount;

    static std::map<unsigned, CategoryParams> m_categories;
};

// Blocks the map's redraw for its life, also when an exception passes.
class ROVENNA_EXPORT RedrawBlocker {
public:
    explicit RedrawBlocker(const UserEntityCoreProfile& profile);
    ~RedrawBlocker();
    RedrawBlocker(const RedrawBlocker&) = delete;
    RedrawBlocker& operator=(const RedrawBlocker&) = delete;

private:
    const UserEntityCoreProfile& m_profile;
};

namespace user_entity {

// An attribute of a set read with a default when the set, the name or the value is missing; a
// value of another type throws the attribute's wrong-type error.
template <typename T> T read(const kanagom::attrSet* set, const char* name, T def)
{
    if (!set)
        return def;
    const auto& names = set->getNames();
    const auto found = names.find(name);
    if (found == names.end())
        return def;
    const kanagom::attribute& cell = set->attrc(found->second);
    if constexpr (std::is_same_v<T, std::wstring> || std::is_same_v<T, std::string>)
        return cell.value(def.c_str());
    else if constexpr (std::is_same_v<T, std::vector<unsigned>>)
        return cell.isNull() ? def : cell.uintArray();
    else if constexpr (std::is_same_v<T, std::vector<unsigned short>>)
        return cell.isNull() ? def : cell.ushortArray();
    else
        return cell.value(def);
}

// The user entries of the object's "map_ids_array", writable; made empty when missing.
ROVENNA_EXPORT std::vector<MpvIds>& mapIds(kanagom::usrObject& object);
// Read-only; the empty list when missing.
ROVENNA_EXPORT const std::vector<MpvIds>& mapIds(const kanagom::usrObject& object);

} // namespace user_entity

template <typename Key, typename StyleParams>
bool UserEntityCoreProfile::placeInCategory(kanagom::usrObject& object, std::multimap<Key, unsigned>& models,
                                            const Key& key, DataMeaning meaning, const Placement& placement,
                                            StyleParams styleParams)
{
    const UserEntityCoreProfile* self = this;
    const auto [first, last] = models.equal_range(key);
    for (auto candidate = first; candidate != last; ++candidate) {
        CategoryParams params;
        if (categoryParams(candidate->second, params) && params.m_profile == self && params.m_dataMeaning == meaning &&
            params.m_minZoom == placement.m_minZoom && params.m_maxZoom == placement.m_maxZoom &&
            params.m_status == placement.m_status) {
            appendUserEntry(object, candidate->second);
            return true;
        }
    }
    const unsigned category =
        unusedCategoryId(self, meaning, placement.m_minZoom, placement.m_maxZoom, placement.m_status);
    if (category == 0)
        return false;
    const kanagom::attribute id(category);
    const kanagom::attribute kind(static_cast<unsigned>(meaning));
    if (!meat("add_category", {&id, &kind})) {
        // A category the map refused is not kept: later objects of the style would take it and
        // appear to be drawn.
        m_categories.erase(category);
        return false;
    }
    appendUserEntry(object, category);
    models.emplace(key, category);
    ModelParams params;
    params.emplace_back("drawer_status", drawerStatus(placement.m_status));
    styleParams(params);
    params.emplace_back("zoom_min", _zoom2string(placement.m_minZoom));
    params.emplace_back("zoom_max", _zoom2string(placement.m_maxZoom));
    const kanagom::attribute allModels(65535u);
    for (const auto& [parameter, value] : params) {
        const kanagom::attribute name(parameter);
        const kanagom::attribute text(value.c_str(), kanagom::atWstring);
        meat("set_model_param", {&id, &allModels, &name, &text});
    }
    return true;
}
