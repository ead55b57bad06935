#pragma once

// The style album: the style document with its schemes (for example a day and a night look of
// the same named styles), the resource pools, and the named styles of the selected scheme.

#include "common/rovenna_export.h"
#include "common/filedriver/file_path.h"
#include "common/xpath_node.h"
#include "ptolemaios/pool_font.h"
#include "ptolemaios/pools.h"
#include "ptolemaios/properties.h"
#include "ptolemaios/zoom_cache.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ptolemaios {

// Colours and zoom-dependent sizes as the drawers see them.
class ROVENNA_EXPORT PropertyTranslator {
public:
    virtual ~PropertyTranslator();
    virtual velm::Colour translate(const velm::Colour& colour, Properties::Parameter code);
    virtual int zoomise(int value, int shrink, int zoom);

private:
    ZoomCache m_cache;
};

class ROVENNA_EXPORT PoolProperty {
public:
    static constexpr const wchar_t* m_defaultScheme = L"default";

    int idProperties(const wchar_t* drawer) const;
    const Properties& properties(unsigned id) const;
    int numProperties() const { return static_cast<int>(m_properties.size()); }

protected:
    void _load(Album& album, const std::wstring& scheme);

private:
    std::vector<Properties> m_properties;
    std::map<std::wstring, int> m_byDrawer;
};

class ROVENNA_EXPORT Album : public PoolFont, public PoolPicture, public PoolPattern, public PoolProperty {
public:
    static PropertyTranslator m_defaultTranslator;

    explicit Album(const filedriver::FilePath& path);

    const std::vector<std::pair<std::wstring, std::wstring>>& enumSchemes() const { return m_schemes; }
    const beacon::XPathNode& config() const { return m_config; }
    void setScheme(const std::wstring& scheme) { _load(*this, scheme); }
    PropertyTranslator* translator() const { return m_translator; }
    void setTranslator(PropertyTranslator* translator)
    {
        m_translator = translator ? translator : &m_defaultTranslator;
    }

private:
    beacon::XPathNode m_config;
    std::vector<std::pair<std::wstring, std::wstring>> m_schemes;
    filedriver::FilePath m_path;
    PropertyTranslator* m_translator = &m_defaultTranslator;
};

} // namespace ptolemaios
