#pragma once

// Drawers: the style of one model (entity class) of a map category for one kind of geometry and
// one purpose, either with values of its own or with up to four named styles of the album (faces)
// each for a range of zooms. A farm holds the drawers of one category with its colour table,
// raster patterns, opacity and frame zoom; the cabinet holds the farms of every category in
// drawing order, built from the map document and the imported data sets, and the current zoom.
// Other parts of the system read and change single values through text keys (modelParam,
// setModelParam); model 0xFFFF addresses the farm itself.

#include "atlas/atlas_composer.h"
#include "atlas/import_style.h"
#include "common/rovenna_export.h"
#include "common/data_meaning.h"
#include "common/tuple.h"
#include "common/xpath_node.h"
#include "magma/category_set.h"
#include "magma/view_base.h"
#include "ptolemaios/properties.h"
#include "ptolemaios/renderer_table.h"

#include <bitset>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

enum DrawerPurpose : std::int32_t {
    dpMain = 1,
    dpStreetName = 2,
    dpHouseNumber = 3,
    dpRoadNumber = 4,
    dpHorizontalText = 5
};

// Ordered: a drawer takes part in loading from dsLoaded and in drawing from dsVisible.
enum DrawerStatus : std::int32_t { dsHidden = 0, dsLoaded = 1, dsVisible = 2, dsBlinking = 3 };

namespace magma {
ROVENNA_EXPORT extern const velm::StrParseTuple DrwPurpos[];
ROVENNA_EXPORT extern const velm::StrParseTuple DrwStatus[];
} // namespace magma

namespace ptolemaios {

class Album;
class DrawerCabinet;
class Embosser;

class ROVENNA_EXPORT Drawer {
public:
    static constexpr int kFaces = 4;
    static constexpr int kNoZoom = 2147483647;

    // Own values with the defaults of the meaning's type, zooms [0, 2147483647), no faces.
    Drawer(Album& album, DataMeaning meaning, DrawerPurpose purpose, DrawerStatus status, unsigned model);
    Drawer(const Drawer&) = default;
    Drawer& operator=(const Drawer&) = default;
    virtual ~Drawer();

    int param(Properties::Parameter code, int fallback) const;
    // Through the album's translator.
    velm::Colour param(Properties::Parameter code, const velm::Colour& fallback) const;
    // Picture, pattern or font id.
    unsigned param(Properties::Parameter code) const;
    // Only for a drawer with own values and a parameter valid for its meaning; a colour of a
    // blinking drawer takes the blink flag.
    bool setParam(Properties::Parameter code, int value);
    bool setParam(Properties::Parameter code, const velm::Colour& colour);
    bool setParam(Properties::Parameter code, const std::wstring& text);
    static bool validFor(DataMeaning meaning, Properties::Parameter code);

    // The range of a drawer with own values; ignored for a drawer with faces.
    void setMinZoom(int zoom);
    void setMaxZoom(int zoom);
    // The first face turns the drawer into one with faces; a fifth face is ignored (logged).
    void addFace(int zoomMin, int zoomMax, int style);
    void setStatus(DrawerStatus status);
    // Selects the values for the zoom and computes the effective size; true when the drawer
    // applies at that zoom. Repeated calls at one zoom answer from the last selection. With a
    // pixel ratio (device pixels to a window pixel) the sizes, the text outline and the text's
    // offsets come in device pixels, for a picture drawn at a scaled screen's pixels.
    bool resetFace(int zoom, double pixelRatio = 1.0) const;
    // A size in window pixels (or a picture's percent) as the selected face draws it: times its
    // pixel ratio, at least 1.
    int scaled(int size) const;
    // Forgets the face selection.
    void reset() { m_faceZoom = -1; }
    // A drawer with own values copied from this one (its values, or its first face's style).
    std::unique_ptr<Drawer> join() const;

    Album& album() const { return *m_album; }
    DataMeaning meaning() const { return m_meaning; }
    DrawerPurpose purpose() const { return m_purpose; }
    DrawerStatus status() const { return m_status; }
    unsigned model() const { return m_model; }
    int zoomMin() const { return m_zoomMin; }
    int zoomMax() const { return m_zoomMax; }
    bool hasOwnValues() const { return m_own; }
    bool isActive() const { return m_active; }
    int faceCount() const { return m_faceCount; }
    const Properties& values() const { return m_values; }

private:
    struct Face {
        int zoomMin = 0;
        int zoomMax = 0;
        int style = -1;
    };

    // A colour as this drawer's status wants it: flagged exactly when it blinks.
    velm::Colour flagged(const velm::Colour& colour) const;
    void computeSizes(int zoom) const;

    Album* m_album;
    DataMeaning m_meaning;
    DrawerPurpose m_purpose;
    DrawerStatus m_status;
    std::uint8_t m_model;
    int m_zoomMin = 0;
    int m_zoomMax = kNoZoom;
    mutable int m_faceZoom = -1;
    mutable double m_faceRatio = 1.0;
    mutable bool m_active = false;
    bool m_own = true;
    // Own values, or a copy of the selected face's style (a cache of the selection).
    mutable Properties m_values;
    Face m_faces[kFaces];
    int m_faceCount = 0;
};

class ROVENNA_EXPORT DrawerFarm {
public:
    static constexpr std::uint16_t kFarm = 0xFFFF;
    using Key = std::tuple<std::uint16_t, DataMeaning, DrawerPurpose>;

    // With effect style -1 the farm's own effect values (the defaults) apply.
    DrawerFarm(DrawerCabinet& cabinet, std::uint16_t category, int effectStyle);
    DrawerFarm(const DrawerFarm&) = delete;
    DrawerFarm& operator=(const DrawerFarm&) = delete;
    virtual ~DrawerFarm();

    // Takes ownership; a drawer stored under the same key before is freed.
    void addDrawer(Drawer* drawer);
    void addDrawer(std::unique_ptr<Drawer> drawer);
    // Chooses the models to load (status loaded) or to draw (status visible) at the cabinet's
    // zoom, and fills the colour table for drawing; false for a disabled farm or when no drawer
    // applies.
    bool activate(DrawerStatus status);
    // The drawer under exactly that key when it applies at the cabinet's zoom; for lines and
    // areas it also brings the model's style colour and raster pattern into the farm.
    const Drawer* drawer(unsigned model, DataMeaning meaning, DrawerPurpose purpose) const;
    const RendererTable& colours() const { return m_colours; }
    const magma::DataSet& dataSet() const { return m_dataSet; }
    std::uint16_t idCategory() const { return m_dataSet.idCategory(); }
    const std::map<Key, std::unique_ptr<Drawer>>& drawers() const { return m_drawers; }
    // The raster pattern of each model for the category being drawn (null: none).
    const std::vector<const Embosser*>& rasterPatterns() const { return m_patterns; }
    int maxModel() const { return m_maxModel; }

    int frameZoom() const;
    int opacity() const;
    bool isDisabled() const;
    // Frames are painted below the frame zoom.
    bool paintFrame() const;
    bool isBlinking() const;
    // Half the widest active line, rounded up, for line farms; 1 for area farms; else 0.
    int maxActiveDimension() const;

    bool setModelVisibility(const std::bitset<256>& models);
    std::wstring modelParam(unsigned model, const std::wstring& key) const;
    bool setModelParam(unsigned model, const std::wstring& key, const std::wstring& value);
    void resetDrawers();
    // Every drawer becomes a blinking copy of the source's drawer of its model and purpose,
    // widened and framed so that highlighted entities stand out.
    void highlightiseFrom(const DrawerFarm& source);

private:
    const Properties& effect() const;
    // The main drawer of the model: purpose main, any meaning, the first in key order.
    Drawer* mainDrawer(unsigned model) const;
    std::wstring farmParam(const std::wstring& key) const;
    bool setFarmParam(const std::wstring& key, const std::wstring& value, bool& handled);

    std::map<Key, std::unique_ptr<Drawer>> m_drawers;
    DrawerCabinet& m_cabinet;
    int m_maxModel = -1;
    mutable RendererTable m_colours;
    mutable std::vector<const Embosser*> m_patterns;
    std::bitset<256> m_visibility;
    magma::DataSet m_dataSet;
    Properties m_effect;
    int m_effectStyle;
};

class ROVENNA_EXPORT DrawerCabinet {
public:
    explicit DrawerCabinet(Album& album);
    DrawerCabinet(const DrawerCabinet&) = delete;
    DrawerCabinet& operator=(const DrawerCabinet&) = delete;
    ~DrawerCabinet();

    // Builds the farms of the map document's categories and of the imported data sets. Without
    // all, the user categories (above 4095) stay with their drawers.
    void configure(const AtlasComposer& atlas, const beacon::XPathNode& map, bool all);

    DrawerFarm* operator[](std::uint16_t category);
    const DrawerFarm* operator[](std::uint16_t category) const;

    magma::CategoryState createCategory(std::uint16_t category, DataMeaning meaning, int models);
    magma::CategoryState destroyCategory(std::uint16_t category);

    std::wstring modelParam(std::uint16_t category, unsigned model, const std::wstring& key) const;
    bool setModelParam(std::uint16_t category, unsigned model, const std::wstring& key, const std::wstring& value);
    bool setModelVisibility(std::uint16_t category, const std::bitset<256>& models);
    void resetDrawers();

    velm::Colour colourBackground() const;
    velm::Colour colourHorizon() const;

    int zoom() const { return m_zoom; }
    void setZoom(int zoom) { m_zoom = zoom; }
    // Device pixels to a window pixel of the picture being drawn (each view sets its own before
    // it loads or draws, as it sets the zoom).
    double pixelRatio() const { return m_pixelRatio; }
    void setPixelRatio(double ratio) { m_pixelRatio = ratio > 0.0 ? ratio : 1.0; }
    const std::vector<std::uint16_t>& ordering() const { return m_ordering; }
    Album& album() const { return *m_album; }

    // Zooms as documents write them: decimal numbers, or "minimum" and "maximum" for the ends.
    static int parseZoom(const std::wstring& text, int fallback);
    static std::wstring printZoom(int zoom);

private:
    void addImport(DrawerFarm& farm, const ImportStyle& style, const filedriver::FilePath& folder);
    velm::Colour overallColour(Properties::Parameter code, const velm::Colour& fallback) const;

    std::map<std::uint16_t, std::unique_ptr<DrawerFarm>> m_farms;
    int m_overallStyle = -1;
    Album* m_album;
    std::vector<std::uint16_t> m_ordering;
    int m_zoom = 1000;
    double m_pixelRatio = 1.0;
};

} // namespace ptolemaios
