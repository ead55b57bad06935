/*
 * Keeps pictures, fill patterns and accessors for reuse; pictures and patterns are known by ids
 * that are indexes into their vectors. Registering a picture stores just its path and tint; the
 * file is read when the picture is first asked for, and a chain ordered by last use decides whose
 * pixels go when the total passes m_limit. No method here removes an entry, so an id outlives its
 * pixels and the picture is loaded again on the next use. Patterns start from a built-in table and
 * grow as new texts arrive. Accessors are held as pointers in a list whose order can be saved and
 * restored as comma-separated names.
 */
#include "ptolemaios/pools.h"

#include "common/log_file.h"
#include "ptolemaios/accessor.h"
#include "ptolemaios/pixmap_loader.h"

#include <algorithm>
#include <cstring>

namespace ptolemaios {

namespace {

// Either slash counts, so a name with a folder part in either style is used as it stands.
bool hasSeparator(const std::wstring& name)
{
    return name.find_first_of(L"\\/") != std::wstring::npos;
}

} // namespace

unsigned PoolPicture::idPicture(const wchar_t* file, const velm::Colour& tint)
{
    std::wstring name = file ? file : L"";
    filedriver::FilePath path = name;
    if (!hasSeparator(name))
        path = filedriver::FilePath(m_folder + L"poi.mca").completeDirectoryName() + name;
    // The tint is part of the identity: one file in two tints takes two entries, each with its own
    // pixels.
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].path == path && m_entries[i].tint == tint)
            return static_cast<unsigned>(i);
    // When the pool is full the caller gets id 0, the first registered picture, so the id can
    // still be drawn.
    if (m_entries.size() >= kMaxEntries) {
        g_log.warning(false, L"PoolPicture: no room for the picture %ls", name.c_str());
        return 0;
    }
    Entry entry;
    entry.tint = tint;
    entry.path = path;
    m_entries.push_back(std::move(entry));
    return static_cast<unsigned>(m_entries.size() - 1);
}

// Takes an entry out of the use chain, where newer leads towards m_head and older towards m_tail.
// With 5, 2, 7 from newest to oldest, unlinking 2 joins 5 to 7. The entry's own links are cleared
// last because the joins read them.
void PoolPicture::unlink(int index)
{
    Entry& entry = m_entries[index];
    if (entry.newer >= 0)
        m_entries[entry.newer].older = entry.older;
    else if (m_head == index)
        m_head = entry.older;
    if (entry.older >= 0)
        m_entries[entry.older].newer = entry.newer;
    else if (m_tail == index)
        m_tail = entry.newer;
    entry.newer = entry.older = -1;
}

// Makes the picture the newest in the chain, loads it if needed, then evicts from the oldest end.
// The reference holds until a later call evicts this picture. An id out of range gets the default
// pixmap and leaves the chain alone.
const PixmapData& PoolPicture::picturePixmap(unsigned id)
{
    if (id >= m_entries.size())
        return Pixmap::m_default;
    const auto index = static_cast<short>(id);
    Entry& entry = m_entries[id];
    if (m_head != index) {
        // An entry never asked for, or evicted since, has no links and is not the tail; it must
        // not go through unlink.
        const bool chained = entry.newer >= 0 || entry.older >= 0 || m_tail == index;
        if (chained)
            unlink(index);
        entry.older = m_head;
        if (m_head >= 0)
            m_entries[m_head].newer = index;
        m_head = index;
        if (m_tail < 0)
            m_tail = index;
    }
    if (!entry.picture) {
        Pixmap loaded;
        PixmapLoader(loaded, entry.path, pftDetect);
        // A file that gives no pixmap is replaced by the default one, which is kept like any other
        // picture, so the file is not tried again on every draw.
        const PixmapData& source = loaded.isNull() ? static_cast<const PixmapData&>(Pixmap::m_default) : loaded;
        entry.picture = std::make_unique<Pixmap>(source, entry.tint, 128);
        // Counts four bytes a pixel: a 64 by 32 picture adds 8192. Eviction subtracts the same
        // product.
        m_used += entry.picture->width() * entry.picture->height() * 4;
    }
    // The requested picture is at the head by now, so the loop stops on reaching it: a picture
    // larger than m_limit by itself still stays and is returned.
    while (m_used > m_limit && m_tail >= 0 && m_tail != index) {
        const short victim = m_tail;
        Entry& old = m_entries[victim];
        m_tail = old.newer;
        if (m_tail >= 0)
            m_entries[m_tail].older = -1;
        old.newer = old.older = -1;
        m_used -= old.picture ? old.picture->width() * old.picture->height() * 4 : 0;
        old.picture.reset();
        // Scaled forms go with the picture they were made from; m_used does not count them.
        old.scaled.clear();
    }
    return *entry.picture;
}

void PoolPicture::drawPicture(unsigned id, PixmapData& target, const TmPoint<int>& point, int opacity,
                              const TmSize<int>& size)
{
    constexpr std::size_t kScaledForms = 8;
    const PixmapData& picture = picturePixmap(id);
    const TmSize<int> wanted(std::max(size.cx, 1), std::max(size.cy, 1));
    // The id test also guards the indexing of m_entries below, since picturePixmap answers unknown
    // ids with the default pixmap.
    if (id >= m_entries.size() || picture.isNull() || wanted == picture.size()) {
        picture.copyTo(target, point, opacity, size);
        return;
    }
    std::vector<ScaledPicture>& scaled = m_entries[id].scaled;
    auto found = std::find_if(scaled.begin(), scaled.end(), [&](const ScaledPicture& s) { return s.size() == wanted; });
    if (found == scaled.end()) {
        // A tilted view asks for a size per row: the oldest form makes room.
        if (scaled.size() >= kScaledForms)
            scaled.erase(scaled.begin());
        found = scaled.emplace(scaled.end(), picture, wanted);
    }
    found->copyTo(target, point, opacity);
}

std::wstring PoolPicture::pictureFile(unsigned id) const
{
    return id < m_entries.size() ? std::wstring(m_entries[id].path) : std::wstring();
}

namespace {

struct BuiltInPattern {
    const wchar_t* name;
    const wchar_t* text;
};

// The position in this table is the pattern's id, and id 0 is the answer for anything unknown, so
// the order matters.
const BuiltInPattern kBuiltIn[] = {
    {L"solid", L"I"},
    {L"null", L"R,8,8,00000000000000000000000000000000"},
    {L"horizontal", L"R,8,8,11110000000000001111000000000000"},
    {L"vertical", L"R,8,8,60606060606060606060606060606060"},
    {L"fdiagonal", L"R,8,8,60602020060602026060202006060202"},
    {L"bdiagonal", L"R,8,8,06062020606002020606202060600202"},
    {L"cross", L"R,8,8,11116060606060601111606060606060"},
    {L"diagcross", L"R,8,8,66662020666602026666202066660202"},
    {L"75percent", L"R,8,8,11116666111122221111666611112222"},
    {L"50percent", L"R,8,8,66662222666622226666222266662222"},
    {L"25percent", L"R,8,8,66660000222200006666000022220000"},
    {L"pepito", L"R,8,8,11001100110011000011001100110011"},
    {L"dot", L"R,8,8,00000850413041304130085000000000"},
};

} // namespace

PoolPattern::PoolPattern()
{
    // Each table row is pushed whatever initPattern returns, which keeps ids equal to table
    // positions.
    for (const BuiltInPattern& pattern : kBuiltIn) {
        auto embosser = std::make_unique<Embosser>();
        embosser->initPattern(pattern.text);
        m_patterns.push_back(std::move(embosser));
    }
}

// The id is the style's value less one, so the enum from fsNull to fsDot must run in the table's
// order. Other styles get id 0.
unsigned PoolPattern::idPattern(FillStyle style) const
{
    return style >= fsNull && style <= fsDot ? style - 1 : 0;
}

// Looks for a pattern already held with this text, then for a built-in name, and only then parses
// the text as a new pattern. Empty, null or refused text gives id 0.
unsigned PoolPattern::idPattern(const wchar_t* text)
{
    if (!text || !*text)
        return 0;
    const std::wstring wanted = text;
    for (std::size_t i = 0; i < m_patterns.size(); ++i)
        if (m_patterns[i]->pattern() == wanted)
            return static_cast<unsigned>(i);
    for (unsigned i = 1; i < std::size(kBuiltIn); ++i)
        if (wanted == kBuiltIn[i].name)
            return i;
    auto embosser = std::make_unique<Embosser>();
    if (!embosser->initPattern(text))
        return 0;
    m_patterns.push_back(std::move(embosser));
    return static_cast<unsigned>(m_patterns.size() - 1);
}

const Embosser& PoolPattern::embosser(unsigned id) const
{
    return *m_patterns[id < m_patterns.size() ? id : 0];
}

std::wstring PoolPattern::patternName(unsigned id) const
{
    if (id < std::size(kBuiltIn))
        return kBuiltIn[id].name;
    return embosser(id).pattern();
}

// Inserts before the first accessor of a higher order, so equal orders keep their order of
// registration: adding a 2 to 1, 2, 3 puts it just before the 3. The pool stores the address, so
// an accessor must be unregistered before it is destroyed.
void PoolAccessor::registerAccessor(const Accessor& accessor)
{
    auto* item = const_cast<Accessor*>(&accessor);
    const unsigned order = accessor.flags() & Accessor::kOrderMask;
    auto place = std::find_if(m_accessors.begin(), m_accessors.end(),
                              [&](const Accessor* a) { return (a->flags() & Accessor::kOrderMask) > order; });
    m_accessors.insert(place, item);
    if (order == Accessor::kAnimated)
        ++m_animated;
}

void PoolAccessor::unregisterAccessor(const Accessor& accessor)
{
    // The animated count drops only if something was removed, and relies on the order bits being
    // the same as at registration.
    const auto removed = std::erase(m_accessors, &accessor);
    if (removed > 0 && (accessor.flags() & Accessor::kOrderMask) == Accessor::kAnimated)
        --m_animated;
}

Accessor* PoolAccessor::findAccessor(const std::string& name) const
{
    for (Accessor* accessor : m_accessors)
        if (name == accessor->name())
            return accessor;
    return nullptr;
}

std::string PoolAccessor::orderList() const
{
    std::string list;
    for (const Accessor* accessor : m_accessors) {
        if (!list.empty())
            list += ',';
        list += accessor->name();
    }
    return list;
}

void PoolAccessor::setOrderList(const std::string& order)
{
    std::list<Accessor*> ordered;
    std::size_t start = 0;
    while (start <= order.size()) {
        // The last name has no comma after it, so the end of the text stands in. For "a,b" start
        // goes 0, 2, 4 and the loop ends; names that match no accessor are skipped.
        const std::size_t comma = std::min(order.find(',', start), order.size());
        if (Accessor* accessor = findAccessor(order.substr(start, comma - start)))
            ordered.push_back(accessor);
        start = comma + 1;
    }
    if (ordered.size() < m_accessors.size()) {
        // An accessor the text leaves out goes to the front when it was first, after its
        // predecessor when that was left out too (so unnamed runs stay together), else last.
        const Accessor* predecessor = nullptr;
        bool predecessorNamed = false;
        // With A, B, C, D held and the text "D,A", B goes last because A was named, and C follows
        // B, giving D, A, B, C.
        for (Accessor* accessor : m_accessors) {
            const bool named = std::find(ordered.begin(), ordered.end(), accessor) != ordered.end();
            if (!named) {
                if (!predecessor)
                    ordered.push_front(accessor);
                else if (predecessorNamed)
                    ordered.push_back(accessor);
                else
                    ordered.insert(std::next(std::find(ordered.begin(), ordered.end(), predecessor)), accessor);
            }
            predecessor = accessor;
            predecessorNamed = named;
        }
    }
    m_accessors = std::move(ordered);
}

} // namespace ptolemaios
