#pragma once

// Highlights: user objects that mark map entities or a route in colour. Each highlight's
// entities are copied into highlight categories of the map content, one for every pair of
// source category and colour, through "EffectorMeat". A highlight is built by highlightStart,
// any number of highlight calls and highlightEnd; map redrawing stays blocked in between.
//
// AHighlightsProfile keeps the schemes, the highlights under construction and the category
// bookkeeping and runs the base actions; HighlightsProfile fixes the entity record (ten 16-bit
// words: source number high and low, highlight category, sheet, plot, entity, category, colour
// high and low, flags with bit 0 visible and bit 1 selected) and adds its own actions.

#include "common/rovenna_export.h"
#include "kanagom/map_values.h"
#include "kanagom/profile.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace beacon {
class XPathNode;
}

class ROVENNA_EXPORT AHighlightsProfile : public kanagom::profile {
public:
    struct HighlightScheme {
        std::wstring m_name;
        std::vector<std::wstring> m_colors;
        bool m_moveMap = true;
        bool m_zoomUp = true;
        bool m_zoomDown = true;
    };

    struct Highlight {
        std::wstring m_color;
        std::vector<unsigned short> m_data;
        std::vector<std::wstring> m_names;
        unsigned m_sources = 0;
        bool m_moveMap = false;
        bool m_zoomUp = false;
        bool m_zoomDown = false;
        bool m_route = false;
        bool m_opaque = false;
    };

    explicit AHighlightsProfile(kanagom::tube* base);
    ~AHighlightsProfile() override;

    std::string name() const override;
    bool actionDo(int action, const kanagom::attrSet* params) override;
    bool actionDo(kanagom::usrObject& object, int action, const kanagom::attrSet* params) override;
    bool actionCreate(kanagom::usrObject& object) override;
    bool actionDestroy(kanagom::usrObject& object) override;
    bool actIsEnabled(kanagom::usrObject& object, int action) const override;

    virtual unsigned highlightDataStructureItems() const = 0;
    virtual bool perItemVisibilityFlag() const = 0;
    virtual bool entityVisible(const kanagom::usrObject& object, unsigned i) const = 0;
    virtual void setEntityVisible(kanagom::usrObject& object, unsigned i, bool on) const = 0;
    virtual unsigned entityColor(const kanagom::usrObject& object, unsigned i) const = 0;
    virtual void setEntityColor(kanagom::usrObject& object, unsigned i, unsigned colour) const = 0;
    virtual void fillHighlightData(unsigned source, const MpvIds& entity, unsigned colour,
                                   std::vector<unsigned short>& data) const = 0;
    virtual void highlightEnd(unsigned id);
    // Erases the highlights with an entity on a sheet that is not open and not a user sheet.
    virtual void updateSheetsStatesChanged(const std::set<unsigned>& openSheets);

    // The new highlight's "_id"; 0 without a store, without "EffectorMeat" or when the store
    // refuses the object. The third text is a scheme id or else a colour text.
    unsigned highlightStart(const std::wstring& group, const std::wstring& highlightName, const std::wstring& scheme,
                            bool moveMap, bool zoomUp, bool zoomDown, bool expandable,
                            const std::vector<unsigned>& stagesInfo = {},
                            const std::vector<TmPoint<int>>& stagesTails = {});
    // Adds one source; id 0 is the current highlight.
    bool highlight(const std::wstring& source, const std::vector<MpvIds>& entities, unsigned id = 0);
    bool highlight(const std::wstring& source, const std::vector<RtgIds>& edges, unsigned id = 0);
    bool highlight(const std::wstring& source, const std::vector<DbsIds>& rows, unsigned id = 0);
    bool highlightChangeProperties(unsigned id, const std::wstring& colour, bool moveMap, bool zoomUp, bool zoomDown);
    // Draws the highlight being built in its very colour, hiding what lies under it, where
    // highlights are otherwise see-through; false for a highlight not being built.
    bool highlightOpaque(unsigned id);
    bool unhighlightLine(unsigned count, unsigned id, unsigned sourceCategory);
    unsigned routeHighlightCategory(unsigned id) const;
    // Replaces the schemes by the elements at the path; an element without "id" throws.
    void readHighlightSchemes(const beacon::XPathNode& document, const wchar_t* path);

    unsigned currentHighlight() const { return m_current; }
    const std::map<std::wstring, HighlightScheme>& schemes() const { return m_schemes; }
    // Which atlas a sheet belongs to; entities on "user" sheets survive sheet changes.
    void setSheetAtlasId(std::function<std::wstring(unsigned)> lookup) { m_sheetAtlasId = std::move(lookup); }

    // Words 0 and 1 of entity i: the source that added it.
    unsigned userObjectId(const std::vector<unsigned short>& data, unsigned i) const;
    // Number of entity records in the data array.
    unsigned entityCount(const std::vector<unsigned short>& data) const;

    // The bookkeeping: a category for (source category, colour) of the highlight, counted.
    unsigned acquireCategory(unsigned id, std::uint16_t sourceCategory, std::uint32_t colour);
    void releaseCategory(unsigned id, unsigned category);
    // Users of the highlight's category (0: none).
    unsigned categoryUsers(unsigned id, unsigned category) const;

    static constexpr unsigned kRouteSourceCategory = 1;
    static unsigned defaultColour();

protected:
    using Handler = bool (AHighlightsProfile::*)(kanagom::usrObject&, const kanagom::attrSet*);
    using Test = bool (AHighlightsProfile::*)(kanagom::usrObject&) const;

    // Runs a map-content operation; false when the store has no "EffectorMeat".
    bool meat(const char* operation, const std::vector<kanagom::attribute>& in) const;
    bool meatUnusedId(unsigned& category) const;
    void blockRedraw(bool on) const;
    bool hasMeat() const;
    bool alwaysEnabled(kanagom::usrObject&) const { return true; }
    bool meatEnabled(kanagom::usrObject&) const { return hasMeat(); }

    static std::vector<unsigned short>& data(kanagom::usrObject& object);
    static const std::vector<unsigned short>& data(const kanagom::usrObject& object);
    MpvIds entityIds(const std::vector<unsigned short>& data, unsigned i) const;
    // Whether entity i is one the argument set names by "ids" (all without a set or ids).
    bool chosen(const std::vector<unsigned short>& data, unsigned i, const std::vector<unsigned>* ids) const;
    static const std::vector<unsigned>* idsOf(const kanagom::attrSet* params);
    static kanagom::usrObjectLoose byId(unsigned id);
    static kanagom::usrObjectLoose byProfile(const std::string& name);

    bool actSetData(kanagom::usrObject& object, const kanagom::attrSet* params);
    bool actShow(kanagom::usrObject& object, const kanagom::attrSet* params);
    bool actHide(kanagom::usrObject& object, const kanagom::attrSet* params);
    bool actRecolor(kanagom::usrObject& object, const kanagom::attrSet* params);
    bool actRemove(kanagom::usrObject& object, const kanagom::attrSet* params);
    bool actZoom(kanagom::usrObject& object, const kanagom::attrSet* params);
    // Takes the entities the predicate picks out of the object, off the map and the bookkeeping.
    void removeEntities(kanagom::usrObject& object, const std::function<bool(unsigned)>& picked);
    void showRoute(kanagom::usrObject& object);
    // Puts the chosen entities on the map or takes them off, batch by batch.
    void drawEntities(kanagom::usrObject& object, const std::vector<unsigned>* ids, bool show);

    std::vector<Handler> m_handlers;
    std::vector<Test> m_tests;

private:
    bool highlightAdd(const std::wstring& source, const std::vector<MpvIds>& entities, unsigned id);

    using Key = std::pair<std::uint16_t, std::uint32_t>;
    struct Use {
        std::uint16_t m_category = 0;
        std::uint32_t m_users = 0;
    };

    std::map<std::wstring, HighlightScheme> m_schemes;
    std::map<unsigned, Highlight> m_building;
    std::map<unsigned, std::map<Key, Use>> m_categories;
    unsigned m_current = 0;
    std::function<std::wstring(unsigned)> m_sheetAtlasId;
};

class ROVENNA_EXPORT HighlightsProfile : public AHighlightsProfile {
public:
    explicit HighlightsProfile(kanagom::tube* base);

    std::string name() const override;
    bool actionDo(int action, const kanagom::attrSet* params) override;
    bool actionDo(kanagom::usrObject& object, int action, const kanagom::attrSet* params) override;
    bool actIsEnabled(kanagom::usrObject& object, int action) const override;

    unsigned highlightDataStructureItems() const override { return 10; }
    bool perItemVisibilityFlag() const override { return true; }
    bool entityVisible(const kanagom::usrObject& object, unsigned i) const override;
    void setEntityVisible(kanagom::usrObject& object, unsigned i, bool on) const override;
    unsigned entityColor(const kanagom::usrObject& object, unsigned i) const override;
    void setEntityColor(kanagom::usrObject& object, unsigned i, unsigned colour) const override;
    void fillHighlightData(unsigned source, const MpvIds& entity, unsigned colour,
                           std::vector<unsigned short>& data) const override;
    unsigned entityColor(const std::vector<unsigned short>& data, unsigned i) const;

private:
    using OwnHandler = bool (HighlightsProfile::*)(kanagom::usrObject&, const kanagom::attrSet*);
    using ClassHandler = bool (HighlightsProfile::*)(const kanagom::attrSet*);

    bool actSetDataNames(kanagom::usrObject& object, const kanagom::attrSet* params);
    bool actSelect(kanagom::usrObject& object, const kanagom::attrSet* params);
    bool actUnselect(kanagom::usrObject& object, const kanagom::attrSet* params);
    bool actRemoveSourceData(kanagom::usrObject& object, const kanagom::attrSet* params);
    bool actZoomSelected(const kanagom::attrSet* params);
    bool markSelected(kanagom::usrObject& object, const kanagom::attrSet* params, bool on);
    bool zoomSelectedEnabled(kanagom::usrObject&) const;

    int m_baseActions = 0;
    std::vector<OwnHandler> m_own;
    std::vector<ClassHandler> m_classLevel;
    std::vector<Test> m_ownTests;
};
