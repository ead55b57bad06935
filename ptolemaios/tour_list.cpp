/*
 * Holds the tours, hands edits to them by id, and shares tinted pictures between them. A list owns
 * the tours, and an index from id to bare pointers stands beside it, so the two have to change
 * together. One id may name several tours: new positions go to the first, while showing, resetting
 * and per-tour parameters reach each of them. Source pictures live in shared sets that are
 * replaced rather than altered, because the cache of tinted sets recognises its sources by
 * pointer. Drawing and hit testing both bring the list's clipper up to date with the view first.
 */
#include "ptolemaios/tour.h"

#include "common/log_file.h"
#include "common/number.h"
#include "magma/view_base.h"
#include "ptolemaios/album.h"
#include "ptolemaios/pixmap_loader.h"

#include <algorithm>

namespace ptolemaios {

namespace {

bool hasFolder(const std::wstring& name)
{
    return name.find_first_of(L"\\/") != std::wstring::npos;
}

// Tinted sets kept while no tour uses them, before the unused ones are dropped.
constexpr std::size_t kKeptTints = 16;

bool samePictures(const PixmapSet& a, const PixmapSet& b)
{
    if (a.count() != b.count())
        return false;
    for (int i = 0; i < a.count(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

} // namespace

TourList::TourList(Album& album) : m_album(album)
{
    auto symbols = std::make_shared<PixmapSet>();
    // The place in the set is the symbol's index, which resetSymbol later uses to replace a single
    // one.
    for (int i = 0; i < kSymbols; ++i) {
        Pixmap symbol;
        builtInSymbol(i, symbol);
        symbols->append(symbol);
    }
    m_symbols = std::move(symbols);
}

TourList::~TourList() = default;

// A repeated id is accepted: the new tour joins behind the earlier ones, and operator[] goes on
// returning the first.
void TourList::addTour(unsigned id, int maxPositions)
{
    m_tours.push_back(std::make_unique<Tour>(*this, id, maxPositions));
    m_byId[id].push_back(m_tours.back().get());
    m_empty = false;
}

void TourList::deleteTour(unsigned id)
{
    // The index entry goes first, taking its bare pointers with it before the tours are destroyed.
    // An unknown id ends here and counts as no change.
    if (m_byId.erase(id) == 0)
        return;
    m_tours.remove_if([id](const std::unique_ptr<Tour>& tour) { return tour->id() == id; });
    changed();
    m_empty = m_tours.empty();
}

Tour* TourList::operator[](unsigned id) const
{
    const auto found = m_byId.find(id);
    // addTour fills an entry as it makes it and deleteTour drops it whole, so front() has a tour
    // to return.
    return found == m_byId.end() ? nullptr : found->second.front();
}

const std::vector<Tour*>& TourList::toursOf(unsigned id) const
{
    // The result is a reference, so an unknown id needs an empty vector that outlives the call.
    static const std::vector<Tour*> none;
    const auto found = m_byId.find(id);
    return found == m_byId.end() ? none : found->second;
}

void TourList::appendPosition(unsigned id, const TmPoint<int>& point, unsigned value, unsigned short tag,
                              PositionType type)
{
    if (Tour* tour = (*this)[id])
        tour->appendPosition(point, value, tag, type);
}

void TourList::appendPositions(unsigned id, const std::vector<TmPoint<int>>& points)
{
    if (Tour* tour = (*this)[id])
        for (const TmPoint<int>& point : points)
            tour->appendPosition(point, 0, 0, ptOrdinary);
}

void TourList::appendPositions(unsigned id, const std::vector<Position>& positions)
{
    if (Tour* tour = (*this)[id])
        for (const Position& p : positions)
            tour->appendPosition(p.point, p.value, p.tag, p.type);
}

void TourList::resetPositions(unsigned id)
{
    for (Tour* tour : toursOf(id))
        tour->resetPositions();
}

void TourList::setShow(unsigned id, bool show)
{
    for (Tour* tour : toursOf(id))
        tour->show(show);
}

// The two symbol files and the spacing belong to the whole list, so the id plays no part in them;
// other parameters go to each tour of the id.
void TourList::setParam(unsigned id, const char* name, const std::wstring& value)
{
    const Tour::VariableKey key = Tour::variableKey(name);
    switch (key) {
    case Tour::vkNone:
        return;
    case Tour::vkBufferPositionFile:
    case Tour::vkBufferDotFile:
        resetSymbol(key == Tour::vkBufferPositionFile ? 1 : 0, value);
        for (const auto& tour : m_tours)
            tour->tintMarks();
        return;
    case Tour::vkBufferSymbolDifference: {
        // The dots of a trail divide its segments by the spacing.
        const int spacing = velm::WNumber::toInt(value);
        // Zero and negative numbers are refused and the spacing in force stays.
        if (spacing < 1) {
            g_log.warning(false, L"Tours: a symbol spacing of '%ls' is ignored", value.c_str());
            return;
        }
        if (spacing != m_symbolDifference)
            changed();
        m_symbolDifference = spacing;
        return;
    }
    default:
        for (Tour* tour : toursOf(id))
            tour->setParam(key, value);
        return;
    }
}

void TourList::resetSymbol(int i, const std::wstring& file)
{
    Pixmap symbol;
    // An empty name or a failed load brings the built-in symbol back, so the slot is filled either
    // way.
    if (file.empty() || !loadPixmap(symbol, file))
        builtInSymbol(i, symbol);
    // The old symbols' tints can no longer be asked for: every tour tints its marks anew.
    const std::shared_ptr<const PixmapSet> old = m_symbols;
    std::erase_if(m_tinted, [&old](const Tinted& entry) { return entry.sources == old; });
    // A copy with one slot replaced becomes the new set. Altering the old one in place would keep
    // its pointer, and lookups by pointer could then return tints of the former symbol.
    auto symbols = std::make_shared<PixmapSet>(*old);
    symbols->reset(i, symbol);
    m_symbols = std::move(symbols);
}

SharedPixmaps TourList::tintedMarks(const velm::Colour& tint)
{
    return tinted(m_symbols, tint, false);
}

SharedPixmaps TourList::tintedHeads(const std::shared_ptr<const PixmapSet>& sources, const velm::Colour& tint)
{
    return tinted(sources, tint, true);
}

// The flag withSources is not part of the cache key. That works because headSources never returns
// m_symbols, so marks and heads do not meet under the same sources.
SharedPixmaps TourList::tinted(const std::shared_ptr<const PixmapSet>& sources, const velm::Colour& tint,
                               bool withSources)
{
    for (const Tinted& entry : m_tinted)
        if (entry.sources == sources && entry.tint == tint)
            return SharedPixmaps(entry.set);
    // Colours come and go with the vehicles: the sets no tour holds any more are dropped.
    if (m_tinted.size() >= kKeptTints) {
        // A count of one means that only the cache holds the set. Tints go before head files
        // because each entry also holds its sources, which would keep a file's count above one.
        // Sets in use stay, so the cache can grow past the limit.
        std::erase_if(m_tinted, [](const Tinted& entry) { return entry.set.use_count() == 1; });
        std::erase_if(m_headFiles, [](const auto& file) { return file.second.use_count() == 1; });
    }
    auto set = std::make_shared<PixmapSet>();
    for (int i = 0; i < sources->count(); ++i) {
        const Pixmap copy((*sources)[i], tint, kTintLevel);
        set->append(copy);
    }
    // The untinted pictures follow the tinted ones: three sources give tinted pictures at 0 to 2
    // and their originals at 3 to 5.
    if (withSources)
        for (int i = 0; i < sources->count(); ++i)
            set->append((*sources)[i]);
    m_tinted.push_back({sources, tint, set});
    return SharedPixmaps(std::move(set));
}

// Equal requests get the same set object back, which is what lets tintedHeads find its earlier
// tints. An empty name or a failed load gives one shared set made from a null picture.
std::shared_ptr<const PixmapSet> TourList::headSources(const std::wstring& value)
{
    if (value == L"default") {
        if (!m_builtInHead) {
            Pixmap head;
            builtInHead(head);
            auto sources = std::make_shared<PixmapSet>();
            sources->append(head);
            m_builtInHead = std::move(sources);
        }
        return m_builtInHead;
    }
    auto loaded = std::make_shared<PixmapSet>();
    if (!value.empty() && loadPixmap(*loaded, value)) {
        // A file read again gives the pictures it gave before unless it changed.
        std::shared_ptr<const PixmapSet>& known = m_headFiles[value];
        // A name seen for the first time has just been given a null entry. Unchanged pictures keep
        // the old object and its tints; changed ones bring a new object, which is tinted afresh.
        if (!known || !samePictures(*known, *loaded))
            known = std::move(loaded);
        return known;
    }
    if (!m_noHead) {
        auto sources = std::make_shared<PixmapSet>();
        sources->append(Pixmap());
        m_noHead = std::move(sources);
    }
    return m_noHead;
}

// Callers append a bare file name directly, so the result has to end in a separator.
std::wstring TourList::imageFolder() const
{
    return filedriver::FilePath(m_album.picturePath() + L"sign.mca").completeDirectoryName().c_str();
}

bool TourList::loadPixmap(Pixmap& target, const std::wstring& name) const
{
    // Cleared first, so that a picture from before cannot pass for a successful load in the test
    // below.
    target.null();
    const std::wstring path = hasFolder(name) ? name : imageFolder() + name;
    PixmapLoader(target, filedriver::FilePath(path), pftDetect);
    return !target.isNull();
}

bool TourList::loadPixmap(PixmapSet& target, const std::wstring& name) const
{
    target.null();
    const std::wstring path = hasFolder(name) ? name : imageFolder() + name;
    PixmapLoader(target, filedriver::FilePath(path), pftDetect);
    return target.count() > 0;
}

void TourList::viewQuad(const magma::ViewBase& view, QuadClipper<Position>& clipper)
{
    const TmSize<int>& size = view.screenSize();
    // The corners run around the screen in order: 800 by 600 gives (0,600), (0,0), (800,0),
    // (800,600), each then converted to the planar coordinates the clipper works in.
    TmPoint<int> corners[4] = {TmPoint<int>(0, size.cy), TmPoint<int>(0, 0), TmPoint<int>(size.cx, 0),
                               TmPoint<int>(size.cx, size.cy)};
    for (TmPoint<int>& corner : corners)
        view.convertCoord(corner, magma::ScreenToPlanar);
    clipper.setCorners(corners, 3);
}

void TourList::updateQuad(const magma::ViewBase& view)
{
    // Up to ProcessDraw, corners already set are kept; later modes compute them on each call.
    if (view.processMode() <= magma::ProcessDraw && m_clipper.hasCorners())
        return;
    viewQuad(view, m_clipper);
}

void TourList::draw(PixmapData& target, const magma::ViewBase& view)
{
    updateQuad(view);
    if (view.processMode() < magma::ProcessOverlays)
        return;
    // A temporary layer starts with no traces, so the trails are drawn from their first kept
    // position and nothing carries over to the next call.
    TourLayer(*this).drawWhole(target, view);
}

PositionInfos TourList::find(const TmPoint<int>& point, const magma::ViewBase& view)
{
    updateQuad(view);
    PositionInfos hits;
    for (const auto& tour : m_tours)
        tour->find(point, view, hits);
    return hits;
}

} // namespace ptolemaios
