#pragma once

// The map content of the profile tests: "EffectorMeat" and "EffectorFind" over one record of
// categories (with the kind each was added as), their entities and model parameters, and a log
// of the calls that change the map. "unused_id" hands out 1, 2, 3, ...

#include "kanagom/effector_find.h"
#include "kanagom/effector_meat.h"
#include "kanagom/tube.h"
#include "kanagom/whole_simple.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace profiles_test {

struct Entity {
    TmPoint<int> m_point;
    std::vector<TmPoint<int>> m_points;
    std::wstring m_text;
};

struct Category {
    unsigned m_meaning = 0;
    std::map<unsigned, Entity> m_entities;
    std::map<std::string, std::wstring> m_params;
};

class FakeMap {
public:
    FakeMap();

    std::map<unsigned, Category> m_categories;
    std::vector<std::string> m_log;
    unsigned m_next = 1;
    int m_blocks = 0;
    int m_deepestBlock = 0;
    // Single entities added, by kind ("pict", "text", "line", "area").
    std::map<std::string, unsigned> m_singleAdds;
    bool m_refuseCategories = false;

    // The log lines that start with the text.
    std::vector<std::string> logged(const std::string& start) const;
    const Category& category(unsigned id) const;

    class Meat;
    class Find;
    effectors::EffectorMeat& meat();
    effectors::EffectorFind& find();

private:
    std::shared_ptr<effectors::EffectorMeat> m_meat;
    std::shared_ptr<effectors::EffectorFind> m_find;
};

// An object store with the storage, and the map while it is open.
class Store {
public:
    Store();
    ~Store();
    void openMap();
    void closeMap();

    kanagom::wholeSimple m_whole;
    kanagom::tube m_tube;
    FakeMap m_map;
};

// Forgets the process-wide categories and style tables that earlier tests left.
void resetRegistries();

} // namespace profiles_test
