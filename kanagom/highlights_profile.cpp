#include "kanagom/highlights_profile.h"

#include "common/colour.h"
#include "common/exception.h"
#include "common/xpath_node.h"
#include "kanagom/attribute.h"
#include "kanagom/effector.h"
#include "kanagom/highlights_record.h"
#include "kanagom/tube.h"
#include "kanagom/usr_object.h"
#include "kanagom/usr_object_loose.h"

#include <algorithm>

using namespace kanagom;
using namespace kanagom::highlights;

namespace {

const _attr_dscr kBaseAttributes[] = {
    {"group_name", atWstring, nullptr, L"User objects group name", 64, nullptr, false, L"", false},
    {"highlight_name", atWstring, nullptr, L"User objects highlight name", 64, nullptr, false, L"", false},
    {"highlight_data", atUshortArray, nullptr, L"Highlighted objects data", -1, nullptr, false, L"", false},
    {"expandable", atBool, nullptr, L"Highlight is expandable", -1, nullptr, false, L"0", false},
    {"route", atBool, nullptr, L"Highlight is a route", -1, nullptr, false, L"0", false},
    {"route_highlight_category", atUint, nullptr, L"Route highlight category", -1, nullptr, false, L"0", false},
    {"stages_info", atUintArray, nullptr, L"[Stage edges count, tails 1 model id, tail 2 model id]", -1, nullptr, false,
     L"", false},
    {"stages_tails", atCoordArray, nullptr, L"Route stages tails coordinates", -1, nullptr, false, L"", false},
    {nullptr, atNull, nullptr, nullptr, 0, nullptr, false, nullptr, false},
};

const _action_dscr kBaseActions[] = {
    {"set_data", "", L"Set highlight data", L"Set highlights objects data"},
    {"show", "EffectorMeat", L"Show highlight", L"Show existing highlight on the map"},
    {"hide", "EffectorMeat", L"Hide highlight", L"Hide existing highlight on the map"},
    {"recolor", "EffectorMeat", L"Recolor highlight", L"Change color of existing highlight on the map"},
    {"remove", "EffectorMeat", L"Remove entities", L"Remove entities from highlight"},
    {"zoom", "EffectorMeat", L"Zoom to highlight entities", L"Zoom to highlight entities"},
    {nullptr, nullptr, nullptr, nullptr},
};

velm::Colour parsed(const std::wstring& text)
{
    return velm::Colour(text.c_str(), velm::Colour(AHighlightsProfile::defaultColour()));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// AHighlightsProfile

AHighlightsProfile::AHighlightsProfile(tube* base) : profile(base)
{
    parse_dscr(kBaseAttributes, kBaseActions, false);
    const std::pair<const char*, std::pair<Handler, Test>> rows[] = {
        {"set_data", {&AHighlightsProfile::actSetData, &AHighlightsProfile::alwaysEnabled}},
        {"show", {&AHighlightsProfile::actShow, &AHighlightsProfile::meatEnabled}},
        {"hide", {&AHighlightsProfile::actHide, &AHighlightsProfile::meatEnabled}},
        {"recolor", {&AHighlightsProfile::actRecolor, &AHighlightsProfile::meatEnabled}},
        {"remove", {&AHighlightsProfile::actRemove, &AHighlightsProfile::meatEnabled}},
        {"zoom", {&AHighlightsProfile::actZoom, &AHighlightsProfile::meatEnabled}},
    };
    m_handlers.assign(static_cast<std::size_t>(numOfActions()), nullptr);
    m_tests.assign(m_handlers.size(), nullptr);
    for (const auto& row : rows) {
        const int index = actIdx(row.first);
        m_handlers[index] = row.second.first;
        m_tests[index] = row.second.second;
    }
}

AHighlightsProfile::~AHighlightsProfile() = default;

std::string AHighlightsProfile::name() const
{
    return "highlights_base";
}

unsigned AHighlightsProfile::defaultColour()
{
    return velm::Colour(208, 80, 32).value();
}

bool AHighlightsProfile::actionDo(int, const attrSet*)
{
    return false;
}

bool AHighlightsProfile::actionDo(usrObject& object, int action, const attrSet* params)
{
    return present(m_handlers, action) && (this->*m_handlers[action])(object, params);
}

bool AHighlightsProfile::actIsEnabled(usrObject& object, int action) const
{
    return present(m_tests, action) && (this->*m_tests[action])(object);
}

bool AHighlightsProfile::actionCreate(usrObject& object)
{
    if (!perItemVisibilityFlag() && entityCount(data(object)) > 0)
        setEntityVisible(object, 0, false);
    return true;
}

bool AHighlightsProfile::actionDestroy(usrObject& object)
{
    const unsigned id = object.attrc("_id").value(0u);
    blockRedraw(true);
    actHide(object, nullptr);
    if (object.attrc("route").value(false)) {
        releaseCategory(id, object.attrc("route_highlight_category").value(0u));
    } else {
        const auto& words = data(object);
        const unsigned n = entityCount(words);
        const unsigned step = highlightDataStructureItems();
        for (unsigned i = 0; i < n; ++i)
            releaseCategory(id, words[i * step + wHighlight]);
    }
    blockRedraw(false);
    return true;
}

std::vector<unsigned short>& AHighlightsProfile::data(usrObject& object)
{
    attribute& cell = object.attr("highlight_data");
    if (cell.isNull())
        cell = std::vector<unsigned short>();
    return cell.ushortArray();
}

const std::vector<unsigned short>& AHighlightsProfile::data(const usrObject& object)
{
    static const std::vector<unsigned short> none;
    const attribute* cell = object.attrExists("highlight_data") ? object.attpc("highlight_data") : nullptr;
    return cell && !cell->isNull() ? cell->ushortArray() : none;
}

unsigned AHighlightsProfile::entityCount(const std::vector<unsigned short>& words) const
{
    return static_cast<unsigned>(words.size() / highlightDataStructureItems());
}

unsigned AHighlightsProfile::userObjectId(const std::vector<unsigned short>& words, unsigned i) const
{
    const std::size_t at = std::size_t(i) * highlightDataStructureItems();
    return (unsigned(words[at + wSourceHigh]) << 16) | words[at + wSourceLow];
}

MpvIds AHighlightsProfile::entityIds(const std::vector<unsigned short>& words, unsigned i) const
{
    const std::size_t at = std::size_t(i) * highlightDataStructureItems();
    return MpvIds(words[at + wCategory], words[at + wSheet], words[at + wPlot], words[at + wEntity]);
}

const std::vector<unsigned>* AHighlightsProfile::idsOf(const attrSet* params)
{
    // A missing "ids" throws: an argument set must name what it concerns.
    return params ? &params->attrc("ids").uintArray() : nullptr;
}

bool AHighlightsProfile::chosen(const std::vector<unsigned short>& words, unsigned i,
                                const std::vector<unsigned>* ids) const
{
    if (!ids || ids->empty())
        return true;
    return std::find(ids->begin(), ids->end(), userObjectId(words, i)) != ids->end();
}

usrObjectLoose AHighlightsProfile::byId(unsigned id)
{
    usrObjectLoose filter;
    *filter.attp("_id") = id;
    return filter;
}

usrObjectLoose AHighlightsProfile::byProfile(const std::string& profileName)
{
    usrObjectLoose filter;
    *filter.attp("_profile") = profileName;
    return filter;
}

bool AHighlightsProfile::hasMeat() const
{
    return eff("EffectorMeat") != nullptr;
}

bool AHighlightsProfile::meat(const char* operation, const std::vector<attribute>& in) const
{
    if (!hasMeat())
        return false;
    std::vector<const attribute*> inputs;
    inputs.reserve(in.size());
    for (const attribute& a : in)
        inputs.push_back(&a);
    return oper(operCode("EffectorMeat", operation), inputs);
}

bool AHighlightsProfile::meatUnusedId(unsigned& category) const
{
    if (!hasMeat())
        return false;
    attribute out(atUint);
    if (!oper(operCode("EffectorMeat", "unused_id"), &out))
        return false;
    category = out.value(0u);
    return true;
}

void AHighlightsProfile::blockRedraw(bool on) const
{
    meat("block_redraw", {attribute(on)});
}

// ---- bookkeeping

unsigned AHighlightsProfile::acquireCategory(unsigned id, std::uint16_t sourceCategory, std::uint32_t colour)
{
    auto& keys = m_categories[id];
    const Key key(sourceCategory, colour);
    const auto found = keys.find(key);
    if (found != keys.end()) {
        ++found->second.m_users;
        return found->second.m_category;
    }
    unsigned category = 0;
    meatUnusedId(category);
    keys[key] = Use{static_cast<std::uint16_t>(category), 1};
    return category;
}

void AHighlightsProfile::releaseCategory(unsigned id, unsigned category)
{
    const auto highlight = m_categories.find(id);
    if (highlight == m_categories.end())
        return;
    auto& keys = highlight->second;
    const auto key = std::find_if(keys.begin(), keys.end(),
                                  [category](const auto& entry) { return entry.second.m_category == category; });
    if (key == keys.end())
        return;
    if (--key->second.m_users == 0) {
        meat("remove_category", {attribute(category)});
        keys.erase(key);
    }
    if (keys.empty())
        m_categories.erase(highlight);
}

unsigned AHighlightsProfile::categoryUsers(unsigned id, unsigned category) const
{
    const auto highlight = m_categories.find(id);
    if (highlight == m_categories.end())
        return 0;
    for (const auto& entry : highlight->second)
        if (entry.second.m_category == category)
            return entry.second.m_users;
    return 0;
}

// ---- building

unsigned AHighlightsProfile::highlightStart(const std::wstring& group, const std::wstring& highlightName,
                                            const std::wstring& scheme, bool moveMap, bool zoomUp, bool zoomDown,
                                            bool expandable, const std::vector<unsigned>& stagesInfo,
                                            const std::vector<TmPoint<int>>& stagesTails)
{
    if (!base() || !hasMeat())
        return 0;
    std::wstring colourText = scheme;
    const auto found = m_schemes.find(scheme);
    if (found != m_schemes.end()) {
        auto& colours = found->second.m_colors;
        colourText = colours.empty() ? std::wstring() : colours.front();
        if (!colours.empty())
            std::rotate(colours.begin(), colours.begin() + 1, colours.end());
        moveMap = moveMap && found->second.m_moveMap;
        zoomUp = zoomUp && found->second.m_zoomUp;
        zoomDown = zoomDown && found->second.m_zoomDown;
    }
    usrObject object(this, 0);
    *object.attp("color") = parsed(colourText).value();
    object.attr("group_name") = group;
    object.attr("highlight_name") = highlightName;
    object.attr("expandable") = expandable;
    object.attr("route") = !stagesTails.empty();
    object.attr("stages_info") = stagesInfo;
    object.attr("stages_tails") = stagesTails;
    if (!base()->insert(object))
        return 0;
    const unsigned id = object.attrc("_id").value(0u);
    m_current = id;
    Highlight& record = m_building[id];
    record = Highlight();
    record.m_color = colourText;
    record.m_moveMap = moveMap;
    record.m_zoomUp = zoomUp;
    record.m_zoomDown = zoomDown;
    record.m_route = !stagesTails.empty();
    blockRedraw(true);
    return id;
}

bool AHighlightsProfile::highlightAdd(const std::wstring& source, const std::vector<MpvIds>& entities, unsigned id)
{
    if (entities.empty())
        return false;
    const auto found = m_building.find(id ? id : m_current);
    if ((!id && !m_current) || found == m_building.end())
        return false;
    Highlight& record = found->second;
    const unsigned colour = parsed(record.m_color).value();
    record.m_data.reserve(record.m_data.size() + entities.size() * highlightDataStructureItems());
    for (const MpvIds& entity : entities)
        fillHighlightData(record.m_sources, entity, colour, record.m_data);
    record.m_names.push_back(source);
    ++record.m_sources;
    return true;
}

bool AHighlightsProfile::highlight(const std::wstring& source, const std::vector<MpvIds>& entities, unsigned id)
{
    return highlightAdd(source, entities, id);
}

bool AHighlightsProfile::highlight(const std::wstring& source, const std::vector<RtgIds>& edges, unsigned id)
{
    std::vector<MpvIds> entities;
    entities.reserve(edges.size());
    for (const RtgIds& edge : edges)
        entities.emplace_back(1, edge.m_sheet, edge.m_plot, edge.m_entity);
    return highlightAdd(source, entities, id);
}

bool AHighlightsProfile::highlight(const std::wstring& source, const std::vector<DbsIds>& rows, unsigned id)
{
    effector* conversion = eff("effectorDataConversion");
    if (!conversion)
        return false;
    const attribute in(rows);
    attribute out(atMpvIdsArray);
    if (!oper(operCode(conversion, "dbs2mpv"), &in, &out))
        return false;
    return highlightAdd(source, out.mpvArray(), id);
}

bool AHighlightsProfile::highlightChangeProperties(unsigned id, const std::wstring& colour, bool moveMap, bool zoomUp,
                                                   bool zoomDown)
{
    const auto found = m_building.find(id);
    if (found == m_building.end())
        return false;
    found->second.m_color = colour;
    found->second.m_moveMap = moveMap;
    found->second.m_zoomUp = zoomUp;
    found->second.m_zoomDown = zoomDown;
    return true;
}

bool AHighlightsProfile::highlightOpaque(unsigned id)
{
    const auto found = m_building.find(id);
    if (found == m_building.end())
        return false;
    found->second.m_opaque = true;
    return true;
}

void AHighlightsProfile::highlightEnd(unsigned id)
{
    if (id == m_current)
        m_current = 0;
    const auto found = m_building.find(id);
    if (found == m_building.end())
        return;
    const Highlight record = std::move(found->second);
    m_building.erase(found);
    tube* store = base();
    const usrObjectLoose filter = byId(id);
    if (record.m_data.empty() && !record.m_route) {
        if (store)
            store->erase(filter);
        blockRedraw(false);
        return;
    }
    if (store) {
        usrObjectLoose args;
        *args.attp("highlight_data") = record.m_data;
        *args.attp("names") = record.m_names;
        store->apply(filter, "set_data", &args);
        store->apply(filter, "show", nullptr);
        const std::vector<usrObject> objects = store->fetch(filter);
        if (!objects.empty()) {
            const usrObject& object = objects.front();
            const velm::Colour fill = parsed(record.m_color);
            const velm::Colour frame = fill * 128;
            const bool route = object.attrc("route").value(false);
            const auto& words = data(object);
            const unsigned step = highlightDataStructureItems();
            std::set<unsigned> categories;
            if (route)
                categories.insert(object.attrc("route_highlight_category").value(0u));
            else
                for (unsigned i = 0; i < entityCount(words); ++i)
                    categories.insert(words[i * step + wHighlight]);
            for (unsigned category : categories) {
                const std::pair<const char*, std::wstring> params[] = {
                    {"tinge_color", fill.print()}, {"fill_color", fill.print()}, {"frame_color", frame.print()},
                    {"zoom_min", L"minimum"},      {"zoom_max", L"maximum"},
                };
                for (const auto& param : params)
                    meat("set_model_param",
                         {attribute(category), attribute(kAllModels), attribute(param.first), wide(param.second)});
                if (record.m_opaque)
                    meat("set_model_param",
                         {attribute(category), attribute(kAllModels), attribute("opacity"), wide(L"255")});
                std::vector<MpvIds> entities;
                if (!route)
                    for (unsigned i = 0; i < entityCount(words); ++i)
                        if (words[i * step + wHighlight] == category)
                            entities.push_back(entityIds(words, i));
                if (entities.empty())
                    meat("show_highlight", {attribute(category), attribute(record.m_zoomDown),
                                            attribute(record.m_zoomUp), attribute(record.m_moveMap)});
                else
                    meat("show_highlight_partial",
                         {attribute(category), attribute(record.m_zoomDown), attribute(record.m_zoomUp),
                          attribute(record.m_moveMap), attribute(entities)});
            }
        }
    }
    blockRedraw(false);
}

bool AHighlightsProfile::unhighlightLine(unsigned count, unsigned id, unsigned sourceCategory)
{
    if (count == 0)
        return true;
    const auto highlight = m_categories.find(id);
    if (highlight == m_categories.end())
        return false;
    for (const auto& entry : highlight->second) {
        if (entry.first.first != sourceCategory)
            continue;
        blockRedraw(true);
        const bool done =
            meat("crop_highlight_route", {attribute(unsigned(entry.second.m_category)), attribute(count)});
        blockRedraw(false);
        return done;
    }
    return false;
}

unsigned AHighlightsProfile::routeHighlightCategory(unsigned id) const
{
    if (!base())
        return 0;
    const std::vector<usrObject> objects = base()->fetch(byId(id));
    if (objects.empty() || !objects.front().attrc("route").value(false))
        return 0;
    return objects.front().attrc("route_highlight_category").value(0u);
}

void AHighlightsProfile::readHighlightSchemes(const beacon::XPathNode& document, const wchar_t* path)
{
    m_schemes.clear();
    const auto text = [](const beacon::XPathNode& element, const wchar_t* child) -> std::pair<bool, std::wstring> {
        const auto found = element.evaluate(child);
        if (found.empty())
            return {false, std::wstring()};
        return {true, found.front().value()};
    };
    const auto flag = [&text](const beacon::XPathNode& element, const wchar_t* child) {
        const auto value = text(element, child);
        return !value.first || std::wcstol(value.second.c_str(), nullptr, 10) != 0;
    };
    for (const beacon::XPathNode& element : document.evaluate(path)) {
        HighlightScheme scheme;
        scheme.m_name = text(element, L"name").second;
        scheme.m_moveMap = flag(element, L"move_map");
        scheme.m_zoomUp = flag(element, L"zoom_up");
        scheme.m_zoomDown = flag(element, L"zoom_down");
        for (const beacon::XPathNode& colour : element.evaluate(L"color"))
            scheme.m_colors.push_back(colour.value());
        const auto id = text(element, L"id");
        if (!id.first)
            VELM_THROW(velm::exception("highlight scheme without id"));
        m_schemes[id.second] = std::move(scheme);
    }
}

void AHighlightsProfile::updateSheetsStatesChanged(const std::set<unsigned>& openSheets)
{
    if (!base() || !hasMeat())
        return;
    const std::vector<usrObject> objects = base()->fetch(byProfile(name()));
    const unsigned step = highlightDataStructureItems();
    for (const usrObject& object : objects) {
        const auto& words = data(object);
        for (unsigned i = 0; i < entityCount(words); ++i) {
            const unsigned sheet = words[i * step + wSheet];
            if (openSheets.count(sheet) || (m_sheetAtlasId && m_sheetAtlasId(sheet) == L"user"))
                continue;
            base()->erase(byId(object.attrc("_id").value(0u)));
            break;
        }
    }
}
