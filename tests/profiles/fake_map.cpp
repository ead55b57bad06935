/*
 * Keeps a map in memory for tests of the profiles: requests end as entries in category tables and
 * as lines in a log, with nothing drawn. Two effectors share one FakeMap by reference, so a
 * category added through Meat can be asked about through Find. A category must exist before
 * entities can be added to it. Store connects the effectors to a tube and clears the profile
 * registries at both ends of its life; closing the map only detaches it, and its tables stay.
 */
#include "tests/profiles/fake_map.h"

#include "kanagom/usr_object_loose.h"
#include "profiles/user_entity_area_profile.h"
#include "profiles/user_entity_icon_profile.h"
#include "profiles/user_entity_line_profile.h"
#include "profiles/user_entity_text_profile.h"

#include <memory>
#include <stdexcept>

namespace profiles_test {

namespace {

std::string n(unsigned value)
{
    return std::to_string(value);
}

} // namespace

class FakeMap::Meat : public effectors::EffectorMeat {
public:
    explicit Meat(FakeMap& map) : m_map(map) {}

protected:
    // Returns true so that a handler can log and report success in one statement.
    bool note(std::string line)
    {
        m_map.m_log.push_back(std::move(line));
        return true;
    }
    // Gives null for an unknown category, and nothing is logged or counted then. Adding a number
    // that exists returns the same entity, and the caller overwrites just the fields of its kind.
    Entity* slot(unsigned category, unsigned entity, const char* kind)
    {
        const auto found = m_map.m_categories.find(category);
        if (found == m_map.m_categories.end())
            return nullptr;
        ++m_map.m_singleAdds[kind];
        note(std::string("add_entity_") + kind + " " + n(category) + "/" + n(entity));
        return &found->second.m_entities[entity];
    }
    // Checks everything before the first write, so a refused batch leaves no partial result. An
    // existing entity is replaced whole. Two entities added to category 3 give one line,
    // "add_entities_pict 3 2".
    bool batch(unsigned category, const Numbers& entities, const Points& points, const std::vector<std::wstring>* texts,
               const char* kind)
    {
        const auto found = m_map.m_categories.find(category);
        if (found == m_map.m_categories.end() || entities.size() != points.size())
            return false;
        for (std::size_t i = 0; i < entities.size(); ++i)
            found->second.m_entities[entities[i]] = Entity{points[i], {}, texts ? (*texts)[i] : std::wstring()};
        return note(std::string("add_entities_") + kind + " " + n(category) + " " + n(entities.size()));
    }

    // The comma hands out the next number first and then yields true for success.
    bool _unused_id(unsigned& category) override { return category = m_map.m_next++, true; }
    bool _count_entity(unsigned, unsigned&) override { return false; }
    bool _block_redraw(bool on) override
    {
        // Blocks may nest: on, on, off, off ends at 0 and leaves a deepest value of 2.
        m_map.m_blocks += on ? 1 : -1;
        m_map.m_deepestBlock = std::max(m_map.m_deepestBlock, m_map.m_blocks);
        return true;
    }
    bool _add_entity_pict(unsigned c, unsigned e, const TmPoint<int>& p) override
    {
        Entity* entity = slot(c, e, "pict");
        // A null entity ends the expression as false; otherwise the comma stores the point and
        // yields true.
        return entity && (entity->m_point = p, true);
    }
    bool _add_entity_line(unsigned c, unsigned e, const Points& p) override
    {
        Entity* entity = slot(c, e, "line");
        return entity && (entity->m_points = p, true);
    }
    bool _add_entity_area(unsigned c, unsigned e, const Points& p) override
    {
        Entity* entity = slot(c, e, "area");
        return entity && (entity->m_points = p, true);
    }
    bool _add_entity_text(unsigned c, unsigned e, const TmPoint<int>& p, const std::wstring& t) override
    {
        Entity* entity = slot(c, e, "text");
        return entity && (entity->m_point = p, entity->m_text = t, true);
    }
    bool _add_entities_pict(unsigned c, const Numbers& e, const Points& p) override
    {
        return batch(c, e, p, nullptr, "pict");
    }
    bool _add_entities_text(unsigned c, const Numbers& e, const Points& p, const std::vector<std::wstring>& t) override
    {
        // The sizes must agree before batch() runs, as it indexes the texts by entity without
        // checking them itself.
        return t.size() == e.size() && batch(c, e, p, &t, "text");
    }
    bool _remove_entity(unsigned c, unsigned e) override
    {
        const auto found = m_map.m_categories.find(c);
        // True only when an entity was really there; removing it twice fails the second time.
        return found != m_map.m_categories.end() && found->second.m_entities.erase(e) == 1;
    }
    bool _remove_entities(unsigned, const Numbers&) override { return false; }
    bool _add_category(unsigned c, unsigned meaning) override
    {
        // Lets a test play a map that turns every category down; the refusal is not logged.
        if (m_map.m_refuseCategories)
            return false;
        // Adding a category again changes its meaning but keeps its entities and parameters.
        m_map.m_categories[c].m_meaning = meaning;
        return note("add_category " + n(c) + " " + n(meaning));
    }
    bool _remove_category(unsigned c) override
    {
        // Takes the entities and parameters along, and succeeds even for an unknown number.
        m_map.m_categories.erase(c);
        return note("remove_category " + n(c));
    }
    bool _set_model_param(unsigned c, unsigned, const char* p, const wchar_t* v) override
    {
        const auto found = m_map.m_categories.find(c);
        // Parameters are kept per category and name; the second number is ignored, here and when
        // reading.
        return found != m_map.m_categories.end() && (found->second.m_params[p] = v, true);
    }
    bool _model_param(unsigned c, unsigned, const char* p, std::wstring& v) override
    {
        const auto found = m_map.m_categories.find(c);
        if (found == m_map.m_categories.end() || !found->second.m_params.count(p))
            return false;
        v = found->second.m_params.at(p);
        return true;
    }
    bool _set_highlight_entities(unsigned, const Entities&) override { return false; }
    bool _set_highlight_route(unsigned, const Entities&, unsigned, unsigned, const Points&, const Points&) override
    {
        return false;
    }
    bool _reset_highlight_entities(unsigned, const Entities&) override { return false; }
    bool _reset_highlight_route(unsigned) override { return false; }
    bool _crop_highlight_route(unsigned, unsigned) override { return false; }
    bool _show_highlight(unsigned, bool, bool, bool) override { return false; }
    bool _show_highlight_partial(unsigned, bool, bool, bool, const Entities&) override { return false; }

private:
    FakeMap& m_map;
};

class FakeMap::Find : public effectors::EffectorFind {
public:
    explicit Find(FakeMap& map) : m_map(map) {}

protected:
    bool _data_meaning(unsigned category, unsigned& meaning) override
    {
        const auto found = m_map.m_categories.find(category);
        if (found == m_map.m_categories.end())
            return false;
        meaning = found->second.m_meaning;
        return true;
    }
    bool _entity_extend(const MpvIds&, MpvIdsEx&) override { return false; }
    bool _entity_points(const MpvIds&, std::vector<TmPoint<int>>&) override { return false; }
    bool _find_nearest(unsigned, std::uint16_t, const TmPoint<int>&, unsigned, unsigned,
                       std::vector<unsigned>&) override
    {
        return false;
    }

private:
    FakeMap& m_map;
};

// Both effectors hold a reference to this very object, so it has to stay at its address while they
// are in use.
FakeMap::FakeMap() : m_meat(std::make_shared<Meat>(*this)), m_find(std::make_shared<Find>(*this)) {}

effectors::EffectorMeat& FakeMap::meat()
{
    return *m_meat;
}

effectors::EffectorFind& FakeMap::find()
{
    return *m_find;
}

std::vector<std::string> FakeMap::logged(const std::string& start) const
{
    std::vector<std::string> out;
    for (const auto& line : m_log)
        if (line.rfind(start, 0) == 0)
            out.push_back(line);
    return out;
}

const Category& FakeMap::category(unsigned id) const
{
    const auto found = m_categories.find(id);
    if (found == m_categories.end())
        throw std::out_of_range("no category " + n(id) + " on the map");
    return found->second;
}

Store::Store()
{
    // The registries are static and outlive a test, so leftovers of the previous one are cleared
    // before anything registers.
    resetRegistries();
    m_tube.registerEffector(&m_whole);
    openMap();
}

Store::~Store()
{
    m_tube.erase(kanagom::usrObjectLoose());
    resetRegistries();
}

void Store::openMap()
{
    m_tube.registerEffector(&m_map.meat());
    m_tube.registerEffector(&m_map.find());
}

// Releases the same two effectors that openMap() registered; m_whole stays on the tube, so a test
// can go on without a map and open it again.
void Store::closeMap()
{
    m_tube.releaseEffector(&m_map.meat());
    m_tube.releaseEffector(&m_map.find());
}

void resetRegistries()
{
    UserEntityCoreProfile::resetCategories();
    UserEntityIconProfile::resetModels();
    UserEntityTextProfile::resetModels();
    UserEntityLineProfile::resetModels();
    UserEntityAreaProfile::resetModels();
}

} // namespace profiles_test
