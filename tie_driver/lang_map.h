#pragma once

// The language of the texts of a map data set, by the data set's name (compared exactly, with
// regard to letter case).


#include <map>
#include <string>

namespace tie_engine {

class LangMap {
public:
    LangMap();
    ~LangMap();

    // Throws tie::tieError for a name the table does not hold.
    const char* language(const std::string& name) const;

private:
    std::map<std::string, const char*, std::less<>> m_languages;
};

} // namespace tie_engine
