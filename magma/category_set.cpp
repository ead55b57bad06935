/*
 * Fills and queries a table of categories keyed by id. Configuring drops the entries that did not
 * come from the user (or all of them), reads the map description, then adds the atlas's imported
 * data sets, so on an equal id the later source replaces the earlier. Creating and destroying at
 * run time touch user entries alone. The other queries go through one lookup and turn a missing id
 * into a neutral answer.
 */
#include "magma/category_set.h"

#include "atlas/atlas_categoriser.h"
#include "common/log_file.h"
#include "common/number.h"
#include "common/tokenizer.h"

#include <cmath>

namespace magma {

const velm::StrParseTuple DataMning[] = {
    {L"data_meaning", 0}, {L"text", 1}, {L"icon", 2}, {L"line", 3}, {L"area", 4}, {nullptr, 0},
};

namespace {

// Empty when the child is missing, has no text or yields a null pointer, from which a wstring must
// not be built.
std::wstring firstText(const XMLNode& element, const wchar_t* child)
{
    const XMLNode node = element.childNode(child, 0);
    if (node.isNull() || node.textCount() == 0)
        return std::wstring();
    const wchar_t* text = node.text(0);
    return text ? std::wstring(text) : std::wstring();
}

// Stores thresholds as thousandths, rounded half up: "2.5" becomes 2500. Items past the eighth are
// ignored, and slots without an item keep their -1, which ends the count in band.
void readZooms(const std::wstring& text, std::int32_t (&zooms)[8])
{
    int n = 0;
    for (const std::wstring& item : velm::WTokenizer(text, L",", false)) {
        if (n == 8)
            break;
        // Clamped while still a double, since converting an out-of-range double to int is
        // undefined.
        const double value = std::floor(velm::WNumber::toDouble(item) * 1000.0 + 0.5);
        zooms[n++] = value >= 2147483647.0 ? 2147483647 : value <= -2147483648.0 ? -2147483647 - 1 : int(value);
    }
}

} // namespace

// With thresholds 1000, 5000, -1, ... a zoom of 3000 gives 1 and 9000 gives 2: as unsigned, -1 is
// the largest value and is never below the zoom.
int CategorySet::OneCategory::band(int zoom) const
{
    int n = 0;
    while (n < 8 && static_cast<std::uint32_t>(zooms[n]) < static_cast<std::uint32_t>(zoom))
        ++n;
    return n;
}

CategorySet::~CategorySet() = default;

void CategorySet::configure(const AtlasComposer& atlas, const beacon::XPathNode& mapDescription, bool reset)
{
    if (reset || m_categories.empty()) {
        m_categories.clear();
    } else {
        // erase returns the following iterator; the erased one must not be advanced.
        for (auto it = m_categories.begin(); it != m_categories.end();)
            it = it->second.origin == doUser ? std::next(it) : m_categories.erase(it);
    }
    for (const beacon::XPathNode& element : mapDescription.evaluate(L"/map/grinder/ordered_categories/category")) {
        OneCategory one;
        one.origin = doMap;
        const int attributes = element.nAttribute();
        // Attributes are read by position: the id first, then the meaning. Without any, the id is
        // 0.
        const std::uint16_t id =
            attributes > 0 ? velm::WNumber::toUnsignedShort(element.getAttributeValue(0)) : std::uint16_t(0);
        if (attributes > 1)
            one.meaning = static_cast<DataMeaning>(velm::Tuple::parseValue(DataMning, element.getAttributeValue(1)));
        readZooms(firstText(element, L"zooms"), one.zooms);
        if (!element.childNode(L"cache", 0).isNull()) {
            const velm::WTokenizer cache(firstText(element, L"cache"), L",", false);
            const int count = cache.size() > 0 ? velm::WNumber::toInt(cache[0]) : 0;
            const int size = cache.size() > 1 ? velm::WNumber::toInt(cache[1]) : 0;
            // A count or size below 1 would size a cache negatively: such a category has none.
            if (count < 1 || size < 1 || count > 32767 || size > 32767)
                g_log.warning(false, L"CategorySet: category %u has the unusable cache %d,%d; it gets no cache",
                              unsigned(id), count, size);
            else {
                // The range check above makes both narrowings lossless.
                one.cacheCount = static_cast<std::int16_t>(count);
                one.cacheSize = static_cast<std::int16_t>(size);
            }
        }
        one.models = element.childCount(L"model");
        m_categories[id] = one;
    }
    if (const AtlasCategoriser* categoriser = AtlasCategoriser::cat(&atlas))
        for (const AtlasCategoriser::AtlasImportInfo& info : categoriser->additionalConfig()) {
            if (info.config.m_driver.empty() || info.config.m_defaultStyle.type() != ImportStyle::ObjectIcon)
                continue;
            OneCategory one;
            one.origin = doMap;
            // The origin stays doMap, so the next configure rebuilds the entry and destroyCategory
            // refuses it, while isUsers still counts it as the user's.
            one.imported = true;
            one.meaning = dmIcon;
            one.models = static_cast<int>(info.config.m_styles.size()) + 1;
            m_categories[info.infoIndex] = one;
        }
}

// An existing entry is never altered: the same meaning on a user category gives csExists and
// leaves its model count as it was.
CategoryState CategorySet::createCategory(std::uint16_t id, DataMeaning meaning, int models)
{
    const auto found = m_categories.find(id);
    if (found != m_categories.end())
        return found->second.origin == doUser && found->second.meaning == meaning ? csExists : csRefused;
    OneCategory one;
    one.origin = doUser;
    one.meaning = meaning;
    one.models = models;
    m_categories[id] = one;
    return csDone;
}

// csExists means, as in createCategory, that nothing had to change: here the id has no entry.
CategoryState CategorySet::destroyCategory(std::uint16_t id)
{
    const auto found = m_categories.find(id);
    if (found == m_categories.end())
        return csExists;
    if (found->second.origin != doUser)
        return csRefused;
    m_categories.erase(found);
    return csDone;
}

// The pointer refers into the map; adding other categories leaves it valid, erasing this one does
// not.
const CategorySet::OneCategory* CategorySet::category(std::uint16_t id) const
{
    const auto found = m_categories.find(id);
    return found == m_categories.end() ? nullptr : &found->second;
}

DataMeaning CategorySet::meaning(std::uint16_t id) const
{
    const OneCategory* one = category(id);
    return one ? one->meaning : dmNone;
}

bool CategorySet::isUsers(std::uint16_t id) const
{
    const OneCategory* one = category(id);
    return one && (one->origin == doUser || one->imported);
}

DataOrigin CategorySet::origin(std::uint16_t id) const
{
    const OneCategory* one = category(id);
    return one ? one->origin : doNone;
}

// Searches upwards, so a destroyed category's id is handed out again. Nothing is reserved: the id
// stays free until createCategory takes it.
std::uint16_t CategorySet::unusedId() const
{
    for (unsigned id = firstUser(); id < 64000; ++id)
        if (m_categories.find(static_cast<std::uint16_t>(id)) == m_categories.end())
            return static_cast<std::uint16_t>(id);
    return 0;
}

// An estimate in bytes: each entry plus four pointers' worth for the tree node's own links and
// bookkeeping.
std::size_t CategorySet::weight() const
{
    return m_categories.size() * (sizeof(Map::value_type) + 4 * sizeof(void*));
}

} // namespace magma
