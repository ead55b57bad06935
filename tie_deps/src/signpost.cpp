/*
 * Finds the sign paths that start with a link and reads the contents of a sign. querySigns
 * searches the sheet's first table for the link; a match gives an ORDER_LINK value and its own
 * record number, which is the key to the path's further links in a second, hashed table.
 * signContent works on its own, from a record number in a third table. Both open a Reader for the
 * length of the call, while the second table stays open in m_table until another sheet is asked
 * for.
 */
#include "tie_deps/signpost.h"

#include "atlas/atlas_composer.h"
#include "common/data_version.h"
#include "tie_base/base.h"
#include "tie_base/cur_info.h"
#include "tie_base/cursor.h"
#include "tie_base/relation.h"
#include "tie_base/tie_error.h"
#include "tie_driver/tth/tth_table.h"
#include "tie_driver/ttr/cursor_ttr2r.h"

namespace tie_deps {

namespace {

constexpr char kUnit[] = "..\\..\\tie_deps\\src\\signpost";

// The sheet's relation of that table, or null when the database has none.
tie_engine::relation* sheetRelation(tie::base& db, std::uint16_t sheet, const char* table, std::string& name)
{
    const char* id = velm::atlasIndex2ID(sheet);
    if (id == nullptr)
        return nullptr;
    name = std::string(id) + "/" + table;
    return db.rel(name);
}

} // namespace

// A read cursor over chosen columns of a packed table, standing on record numbers.
class Signpost::Reader {
public:
    Reader(tie_engine::relation& rel, const std::string& name, const std::vector<std::string>& columns)
        : m_rel(rel), m_values(columns.size())
    {
        std::vector<tie::reference> outputs;
        std::vector<tie::atom*> bound;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            outputs.emplace_back(name, columns[i]);
            // The cursor is given the address of each value, so m_values gets its full size up
            // front and must not be resized afterwards.
            bound.push_back(&m_values[i]);
        }
        m_infos = rel.createCursorInfo(name, tie::_cursorAble{true, false, false, false}, {}, outputs, {});
        if (m_infos.size() == 1)
            m_cursor = rel.createCursor(m_infos.front(), bound, {});
        m_reader = dynamic_cast<tie_engine::cursorTtr2r*>(m_cursor);
        // Also null when there was not exactly one cursor info. The destructor does not run for a
        // constructor that throws, so release() is called by hand.
        if (m_reader == nullptr) {
            release();
            TIE_THROW(kUnit, tie::tieError("Signpost cannot read relation '%s' as a packed table", name.c_str()));
        }
        m_cursor->firstRecord({});
        m_count = static_cast<std::uint32_t>(std::max(0, m_infos.front()->records));
    }
    ~Reader() { release(); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    std::uint32_t count() const { return m_count; }
    bool valid() const { return m_cursor->isValid(); }
    // setRecord moves the cursor, and getRecord then loads the row into m_values, replacing the
    // row before it.
    void moveTo(std::uint32_t record)
    {
        m_reader->setRecord(record);
        m_cursor->getRecord();
    }
    void next()
    {
        m_cursor->nextRecord();
        m_cursor->getRecord();
    }
    const tie::atom& value(std::size_t column) const { return m_values[column]; }
    std::uint32_t unsignedValue(std::size_t column) const
    {
        return static_cast<std::uint32_t>(m_values[column].getInt());
    }

private:
    // Cursor and infos go back to the relation that made them, the cursor first since it was
    // created from an info. The relation therefore has to outlive the Reader.
    void release()
    {
        if (m_cursor != nullptr)
            m_rel.destroyCursor(m_cursor);
        m_cursor = nullptr;
        for (tie_engine::curInfo* info : m_infos)
            m_rel.releaseCursorInfo(info);
        m_infos.clear();
    }

    tie_engine::relation& m_rel;
    std::vector<tie::atom> m_values;
    std::vector<tie_engine::curInfo*> m_infos;
    tie_engine::cursor* m_cursor = nullptr;
    // The same object as m_cursor under its concrete type, needed for setRecord; it is not
    // released on its own.
    tie_engine::cursorTtr2r* m_reader = nullptr;
    std::uint32_t m_count = 0;
};

ASignpost::~ASignpost() = default;

Signpost::Signpost(const AtlasComposer& atlas, tie::base& db) : m_db(db), m_atlas(atlas) {}

Signpost::~Signpost() = default;

// Plot in the high 16 bits, entity in the low: plot 2 and entity 5 give 131077, which dekeyize
// splits again. The sheet is not part of the key and has to be passed along.
std::uint32_t Signpost::keyize(const RtgIds& link)
{
    return std::uint32_t(link.m_plot) * 65536u + link.m_entity;
}

RtgIds Signpost::dekeyize(std::uint16_t sheet, std::uint32_t key)
{
    return RtgIds(sheet, static_cast<std::uint16_t>(key >> 16), static_cast<std::uint16_t>(key & 0xFFFF));
}

// Column 1 of the cursor has to be ORDER_LINK, as pathFirst opens it.
Signpost::LinkRecNo Signpost::getRow(std::uint32_t record, Reader& cursor)
{
    cursor.moveTo(record);
    return {cursor.unsignedValue(1), record};
}

// Halves the range over PLOTMEAT, which has to ascend with the record number. Several rows may
// carry the link's key, so a hit is widened to both sides: with keys 3, 7, 7, 7, 9 a search for 7
// hits record 2 and returns records 2, 1, 3 in that order.
std::vector<Signpost::LinkRecNo> Signpost::pathFirst(const RtgIds& link)
{
    std::vector<LinkRecNo> found;
    std::string name;
    tie_engine::relation* rel = sheetRelation(m_db, link.m_sheet, "signpost_p1", name);
    if (rel == nullptr)
        return found;
    Reader cursor(*rel, name, {"PLOTMEAT", "ORDER_LINK"});
    const std::uint32_t n = cursor.count();
    const std::uint32_t key = keyize(link);
    const auto keyAt = [&](std::uint32_t record) {
        cursor.moveTo(record);
        return cursor.unsignedValue(0);
    };
    // low is record 0 or a record with a smaller key, and high is n or a record with a larger one,
    // so all equal rows lie within these bounds.
    const auto collectFrom = [&](std::uint32_t probe, std::uint32_t low, std::uint32_t high) {
        found.push_back(getRow(probe, cursor));
        for (std::uint32_t i = probe; i > low && keyAt(i - 1) == key; --i)
            found.push_back(getRow(i - 1, cursor));
        for (std::uint32_t i = probe + 1; i < high && keyAt(i) == key; ++i)
            found.push_back(getRow(i, cursor));
    };

    std::uint32_t low = 0;
    std::uint32_t high = n;
    while (low + 1 < high) {
        const std::uint32_t probe = (low + high) / 2;
        const std::uint32_t at = keyAt(probe);
        if (at == key) {
            collectFrom(probe, low, high);
            return found;
        }
        if (key < at)
            high = probe;
        else
            low = probe;
    }
    // The halving never probes record 0 (nor the one record of a one-record table); a signpost
    // standing there is found here, with equal successors.
    if (n > 0 && keyAt(0) == key)
        collectFrom(0, 0, n);
    return found;
}

void Signpost::pathsSecond(std::uint32_t record, std::uint16_t sheet, std::vector<RtgIds>& links)
{
    // The table is kept between calls, so the matches of one link share one open table.
    if (m_sheet != sheet || !m_table) {
        // A table that fails to open must not leave the slot naming this sheet with another's table.
        m_table.reset();
        m_sheet = -1;
        const char* id = velm::atlasIndex2ID(sheet);
        const std::string narrow = id ? id : "";
        const AtlasComposer::Sheet data = m_atlas.sheetSafe(std::wstring(narrow.begin(), narrow.end()));
        m_table = std::make_unique<tie_engine::TthTable>(data.dataPath + L"signpost_p2.tth");
        m_sheet = sheet;
    }
    for (std::uint32_t value : m_table->find(record))
        links.push_back(dekeyize(sheet, value));
}

std::vector<ASignpost::Path> Signpost::querySigns(const RtgIds& link)
{
    std::vector<Path> paths;
    for (const LinkRecNo& match : pathFirst(link)) {
        Path path;
        path.sheet = link.m_sheet;
        path.record = match.orderLink;
        // The link asked for comes first; the rest follow in the order the second table gives.
        path.links.push_back(link);
        pathsSecond(match.record, link.m_sheet, path.links);
        paths.push_back(std::move(path));
    }
    return paths;
}

std::vector<std::vector<ASignpost::Element>> Signpost::signContent(const PathId& id)
{
    std::vector<std::vector<Element>> rows;
    if (id.sheet == 0xFFFF)
        return rows;
    std::string name;
    tie_engine::relation* rel = sheetRelation(m_db, id.sheet, "signpost_i", name);
    if (rel == nullptr)
        return rows;
    Reader cursor(*rel, name, {"DESTSEQ", "INFOTYP", "TXTCONT"});
    cursor.moveTo(id.record);
    // The first record's flags are ignored, since it starts both the sign and a row. After it,
    // 0x80 marks the next sign and 0x40 a new row, and the low six bits are the type: 0xC1, 0x02,
    // 0x43, 0x81 give the rows {1, 2} and {3}.
    for (bool first = true; cursor.valid(); first = false, cursor.next()) {
        const std::uint32_t type = cursor.unsignedValue(1);
        if (!first && (type & 0x80) != 0)
            break;
        if (first || (type & 0x40) != 0)
            rows.emplace_back();
        rows.back().push_back(
            {type & 0x3F, static_cast<std::uint16_t>(cursor.unsignedValue(0)), cursor.value(2).getWstring()});
    }
    return rows;
}

} // namespace tie_deps
