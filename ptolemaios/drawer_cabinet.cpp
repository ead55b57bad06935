// The cabinet: the farms of every category, configured from the atlas's map description and the
// styles it imports.

#include "ptolemaios/drawer.h"

#include "atlas/atlas_categoriser.h"
#include "common/log_file.h"
#include "common/number.h"
#include "ptolemaios/album.h"

#include <algorithm>
#include <cmath>

namespace ptolemaios {

using P = Properties;

namespace {

// Reads an attribute by its position. A missing or null attribute gives an empty text, so callers
// can hand the result to a parser without a check.
std::wstring attribute(const beacon::XPathNode& node, int index)
{
    const wchar_t* value = index < node.nAttribute() ? node.getAttributeValue(index) : nullptr;
    return value ? value : L"";
}

// Returns null for a missing attribute, which lets the caller tell it from an attribute that is
// present but empty.
const wchar_t* namedAttribute(const beacon::XPathNode& node, const wchar_t* name)
{
    for (int i = 0; i < node.nAttribute(); ++i) {
        const wchar_t* n = node.getAttributeName(i);
        if (n && std::wstring(n) == name)
            return node.getAttributeValue(i);
    }
    return nullptr;
}

// Turns a map scale into a view zoom in thousandths, rounded to the nearest: 0.25 gives 250. The
// limits are tested before the cast because converting a double outside the range of int is
// undefined.
int roundedZoom(double scale)
{
    const double zoom = std::floor(1000.0 * scale + 0.5);
    return zoom >= 2147483647.0 ? Drawer::kNoZoom : zoom <= 0.0 ? 0 : static_cast<int>(zoom);
}

} // namespace
// ---------------------------------------------------------------------------------------------
// DrawerCabinet

DrawerCabinet::DrawerCabinet(Album& album) : m_album(&album) {}

DrawerCabinet::~DrawerCabinet() = default;

// The fallback serves an empty text only. Numbers are cut, not rounded, so "12.9" gives 12;
// negative ones give 0 and those from 2147483647 up give kNoZoom.
int DrawerCabinet::parseZoom(const std::wstring& text, int fallback)
{
    if (text.empty())
        return fallback;
    // The user objects' and highlights' categories name the ends of the range in words.
    if (text == L"minimum")
        return 0;
    if (text == L"maximum")
        return Drawer::kNoZoom;
    const double value = velm::WNumber::toDouble(text);
    return value >= 2147483647.0 ? Drawer::kNoZoom : value <= 0.0 ? 0 : static_cast<int>(value);
}

// The open end is written as the number 2147483647 and not as a word; parseZoom reads that number
// back as kNoZoom.
std::wstring DrawerCabinet::printZoom(int zoom)
{
    return velm::WNumber::toWstring(static_cast<long>(zoom));
}

DrawerFarm* DrawerCabinet::operator[](std::uint16_t category)
{
    // A lookup with find leaves the map alone, where indexing it would insert a null farm for an
    // unknown category.
    const auto found = m_farms.find(category);
    return found == m_farms.end() ? nullptr : found->second.get();
}

const DrawerFarm* DrawerCabinet::operator[](std::uint16_t category) const
{
    const auto found = m_farms.find(category);
    return found == m_farms.end() ? nullptr : found->second.get();
}

// Rebuilds everything in a fixed sequence: farms to keep are set aside, the old ones are freed,
// then come the document's categories, the imported data sets and the kept farms. Pointers to
// farms that are not kept are invalid afterwards.
void DrawerCabinet::configure(const AtlasComposer& atlas, const beacon::XPathNode& map, bool all)
{
    std::vector<std::pair<std::uint16_t, std::unique_ptr<DrawerFarm>>> kept;
    if (!all)
        for (const std::uint16_t id : m_ordering) {
            const auto found = m_farms.find(id);
            // An id met a second time would find the pointer already moved out, hence the test of
            // the pointer itself.
            if (id >= magma::CategorySet::firstUser() && found != m_farms.end() && found->second)
                kept.emplace_back(id, std::move(found->second));
        }
    m_farms.clear();
    m_ordering.clear();

    for (const beacon::XPathNode& category : map.evaluate(L"/map/grinder/ordered_categories/category")) {
        const std::uint16_t id = velm::WNumber::toUnsignedShort(attribute(category, 0));
        const auto effects = category.evaluate(L"effect");
        // Without an effect element the farm gets -1 and uses its own effect values.
        const int effectStyle = effects.empty() ? -1 : m_album->idProperties(attribute(effects.front(), 0).c_str());
        auto farm = std::make_unique<DrawerFarm>(*this, id, effectStyle);
        for (const beacon::XPathNode& model : category.evaluate(L"model")) {
            const int index = velm::WNumber::toInt(attribute(model, 0));
            // A drawer stores its model in 8 bits and the visibility set has 256 entries, so 256
            // would come back as model 0 if it were let through.
            if (index < 0 || index > 255) {
                g_log.warning(false, L"DrawerCabinet: category %u has the model %d outside 0 to 255; it is skipped",
                              unsigned(id), index);
                continue;
            }
            for (const beacon::XPathNode& element : model.evaluate(L"drawer")) {
                // The attributes of a drawer element are read by position: meaning, purpose, then
                // status. Their order in the document therefore matters.
                const auto meaning =
                    static_cast<DataMeaning>(velm::Tuple::parseValue(magma::DataMning, attribute(element, 0)));
                const auto purpose =
                    static_cast<DrawerPurpose>(velm::Tuple::parseValue(magma::DrwPurpos, attribute(element, 1)));
                const auto status =
                    static_cast<DrawerStatus>(velm::Tuple::parseValue(magma::DrwStatus, attribute(element, 2)));
                auto drawer = std::make_unique<Drawer>(*m_album, meaning, purpose, status, unsigned(index));
                // A drawer element without faces keeps its own values and the full zoom range; the
                // first face switches it over to album styles.
                for (const beacon::XPathNode& face : element.evaluate(L"face")) {
                    const std::wstring name = attribute(face, 0);
                    const int style = m_album->idProperties(name.c_str());
                    // The face is added even so, with a negative style; within its zooms the
                    // drawer then uses the defaults of its type.
                    if (style < 0)
                        g_log.warning(false, L"DrawerCabinet: the style '%ls' of category %u is not in the album",
                                      name.c_str(), unsigned(id));
                    const wchar_t* zoomMin = namedAttribute(face, L"zoom_min");
                    const wchar_t* zoomMax = namedAttribute(face, L"zoom_max");
                    drawer->addFace(zoomMin ? parseZoom(zoomMin, 0) : 0,
                                    zoomMax ? parseZoom(zoomMax, Drawer::kNoZoom) : Drawer::kNoZoom, style);
                }
                farm->addDrawer(std::move(drawer));
            }
        }
        // A category that occurs twice keeps its first place in the order, while the farm built
        // last replaces the earlier one.
        if (std::find(m_ordering.begin(), m_ordering.end(), id) == m_ordering.end())
            m_ordering.push_back(id);
        m_farms[id] = std::move(farm);
    }

    // Import settings exist only on an AtlasCategoriser; for another composer the cast gives null
    // and this step is skipped.
    if (const auto* categoriser = dynamic_cast<const AtlasCategoriser*>(&atlas)) {
        for (const AtlasCategoriser::AtlasImportInfo& info : categoriser->additionalConfig()) {
            if (info.config.m_driver.empty() || info.config.m_defaultStyle.type() != ImportStyle::ObjectIcon)
                continue;
            filedriver::FilePath folder;
            for (const AtlasComposer::Sheet& sheet : atlas.mapSheets())
                if (sheet.index == info.sheetIndex) {
                    // The first sheet with the import's index supplies the folder in which its
                    // pictures are looked up.
                    folder = sheet.dataPath;
                    break;
                }
            auto farm = std::make_unique<DrawerFarm>(*this, info.infoIndex, -1);
            // The default style goes in first, so a specific style for the same model replaces its
            // drawers under the same keys.
            addImport(*farm, info.config.m_defaultStyle, folder);
            for (const ImportStyle& style : info.config.m_styles)
                addImport(*farm, style, folder);
            if (std::find(m_ordering.begin(), m_ordering.end(), info.infoIndex) == m_ordering.end())
                m_ordering.push_back(info.infoIndex);
            m_farms[info.infoIndex] = std::move(farm);
        }
    }

    // Kept farms join the end of the order, after the categories of the document and the imports.
    for (auto& [id, farm] : kept) {
        m_ordering.push_back(id);
        m_farms[id] = std::move(farm);
    }

    const auto overall = map.evaluate(L"/map/grinder/grinder_main/overall");
    m_overallStyle = overall.empty() ? -1 : m_album->idProperties(attribute(overall.front(), 0).c_str());
}

void DrawerCabinet::addImport(DrawerFarm& farm, const ImportStyle& style, const filedriver::FilePath& folder)
{
    // Imported data sets give their scale range in map scales; the drawers want view zooms.
    const int zoomMin = style.minScale() == 2147483647 ? 0 : roundedZoom(style.minScale());
    // The value 2147483647 marks an end without a limit, hence 0 for the lower end and kNoZoom for
    // the upper. Scales from 0.5 to 2 give the zooms 500 to 2000.
    const int zoomMax = style.maxScale() == 2147483647 ? Drawer::kNoZoom : roundedZoom(style.maxScale());
    const unsigned model = style.idxModel();
    // Checked before the drawers are made, since their constructor would cut the number to 8 bits.
    if (model > 255) {
        g_log.warning(false, L"DrawerCabinet: an imported style names the model %u outside 0 to 255", model);
        return;
    }
    auto icon = std::make_unique<Drawer>(*m_album, dmIcon, dpMain, dsVisible, model);
    icon->setMinZoom(zoomMin);
    icon->setMaxZoom(zoomMax);
    // These setters take effect because the new drawer has no faces; after an addFace they would
    // be refused. ScaleMin keeps the shrunken icon from going below 40 percent before the pixel
    // ratio is applied.
    icon->setParam(P::Shrink, 10);
    icon->setParam(P::ScaleInit, 70);
    icon->setParam(P::ScaleMin, 40);
    // Only the file's own name counts, so a configuration cannot point outside its data set.
    const std::wstring file = filedriver::FilePath(style.value(ImportStyle::ParamFileCopied)).extractFileName(false);
    // Without a file name the icon keeps the picture that its type's defaults provide.
    if (!file.empty())
        icon->setParam(P::PictureFile, std::wstring(folder) + file);
    farm.addDrawer(std::move(icon));

    auto text = std::make_unique<Drawer>(*m_album, dmText, dpHorizontalText, dsVisible, model);
    text->setMinZoom(zoomMin);
    text->setMaxZoom(zoomMax);
    text->setParam(P::Shrink, 10);
    // The outline byte of this word is 0x60, that is 96/64 or 1.5 pixels, and the font ratio byte
    // is 0.
    text->setParam(P::TextEffect, 0x25006000);
    farm.addDrawer(std::move(text));
}

magma::CategoryState DrawerCabinet::createCategory(std::uint16_t category, DataMeaning meaning, int models)
{
    if (m_farms.count(category))
        return magma::csExists;
    auto farm = std::make_unique<DrawerFarm>(*this, category, -1);
    // Models run from 0 and stop at 255 even if more are asked for; a count of 0 or less gives a
    // farm without drawers.
    for (int m = 0; m < models && m < 256; ++m)
        farm->addDrawer(std::make_unique<Drawer>(*m_album, meaning, dpMain, dsVisible, unsigned(m)));
    m_farms[category] = std::move(farm);
    // The new category goes to the end of the drawing order.
    m_ordering.push_back(category);
    return magma::csDone;
}

magma::CategoryState DrawerCabinet::destroyCategory(std::uint16_t category)
{
    if (!m_farms.erase(category))
        return magma::csExists;
    // The id must leave the order together with its farm, or loops over the order would look up a
    // category that is gone.
    m_ordering.erase(std::remove(m_ordering.begin(), m_ordering.end(), category), m_ordering.end());
    return magma::csDone;
}

std::wstring DrawerCabinet::modelParam(std::uint16_t category, unsigned model, const std::wstring& key) const
{
    const DrawerFarm* farm = (*this)[category];
    // An unknown category reads as an empty text, the same answer a farm gives for an unknown key
    // or model.
    return farm ? farm->modelParam(model, key) : std::wstring();
}

bool DrawerCabinet::setModelParam(std::uint16_t category, unsigned model, const std::wstring& key,
                                  const std::wstring& value)
{
    DrawerFarm* farm = (*this)[category];
    return farm && farm->setModelParam(model, key, value);
}

bool DrawerCabinet::setModelVisibility(std::uint16_t category, const std::bitset<256>& models)
{
    DrawerFarm* farm = (*this)[category];
    return farm && farm->setModelVisibility(models);
}

void DrawerCabinet::resetDrawers()
{
    // Drops the remembered selections, so drawers with faces copy their styles from the album
    // again at the next use.
    for (auto& [id, farm] : m_farms)
        farm->resetDrawers();
}

velm::Colour DrawerCabinet::overallColour(P::Parameter code, const velm::Colour& fallback) const
{
    const Properties& overall = m_overallStyle >= 0 ? m_album->properties(static_cast<unsigned>(m_overallStyle))
                                                    : Properties::defaultProperties();
    velm::Colour colour = overall.param(code, fallback);
    // A style may hold an empty colour; it is replaced before the translation so that the
    // translator works on a real colour.
    if (colour.isEmpty())
        colour = fallback;
    return m_album->translator()->translate(colour, code);
}

velm::Colour DrawerCabinet::colourBackground() const
{
    return overallColour(P::ColourBackground, P::DefaultColourBackground);
}

velm::Colour DrawerCabinet::colourHorizon() const
{
    return overallColour(P::ColourHorizon, P::DefaultColourHorizon);
}

} // namespace ptolemaios
