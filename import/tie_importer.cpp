#include "import/tie_importer.h"

#include "common/exception.h"
#include "common/filedriver/file_op.h"
#include "common/platform/file_system.h"
#include "common/platform/native_path.h"
#include "tie_base/base.h"
#include "tie_base/info_attribute.h"
#include "tie_base/node_predicate.h"
#include "tie_base/query.h"
#include "tie_driver/tth/tth_file_create.h"
#include "tie_driver/ttr/driver_ttr.h"

namespace import {

namespace {

constexpr const char* kRelation = "import";
constexpr const wchar_t* kTableFile = L"import.ttr";
enum RowColumn { kId = 0, kName = 1, kNote = 2 };

using tie_engine::Tth;
constexpr auto lookupColumn = &tie_engine::TthFileCreate::column;

tie::attrInfo tableColumn(const char* name, tie::aType type, bool unique, bool visible)
{
    tie::attrInfo column(name, type);
    column.setNotNull(true);
    column.setUnique(unique);
    column.setVisible(visible);
    return column;
}

// Removes a folder with the files in it (no subfolders are made there).
void removeFolder(const std::wstring& folder)
{
    for (const filedriver::FilePath& name : filedriver::FileOp::findFile(folder, L"*", false))
        velm::platform::removeFile(folder + name.c_str());
    velm::platform::removeFolder(folder);
}

} // namespace

TieImporter::TieImporter() = default;

TieImporter::~TieImporter()
{
    abandon();
}

std::wstring TieImporter::stagingFolder(const filedriver::FilePath& folder)
{
    return std::wstring(folder.c_str()) + L"import-table.tmp/";
}

void TieImporter::begin(const filedriver::FilePath& folder, std::uint32_t objects)
{
    abandon();
    if (objects > kMostObjects)
        VELM_THROW(velm::exception("an import holds at most %u objects, not %u", kMostObjects, objects));
    m_folder = folder;
    if (!filedriver::FileOp::createDirectoryStructure(m_folder))
        VELM_THROW(velm::exception("can't create folder '%ls'", m_folder.c_str()));
    m_keyCount = 0;
    const std::wstring base = m_folder.c_str();
    m_mapToRow = std::make_unique<tie_engine::TthFileIntCreate>(
        base + L"tie_2_m2d.tth",
        std::vector<Tth::Info>{lookupColumn("CATEGORY", tie_engine::tth_uchar, true),
                               lookupColumn("PLOT", tie_engine::tth_ushort, true),
                               lookupColumn("MEAT", tie_engine::tth_ushort, true),
                               lookupColumn("UNILABEL", tie_engine::tth_3uchar, false)},
        objects);
    m_rowToMap = std::make_unique<tie_engine::TthFileIntCreate>(
        base + L"tie_2_d2m.tth",
        std::vector<Tth::Info>{lookupColumn("UNILABEL", tie_engine::tth_3uchar, true),
                               lookupColumn("CATEGORY", tie_engine::tth_uchar, true),
                               lookupColumn("PLOT", tie_engine::tth_ushort, false),
                               lookupColumn("MEAT", tie_engine::tth_ushort, false)},
        objects);
}

void TieImporter::setKeys(const ImportedEntity& entity, std::uint32_t row)
{
    m_mapKey.assign({entity.ids.m_category, entity.ids.m_plot, entity.ids.m_entity});
    m_rowKey.assign({row, entity.ids.m_category});
}

void TieImporter::addKeys(const ImportedEntity& entity)
{
    setKeys(entity, m_keyCount++);
    m_mapToRow->key(m_mapKey);
    m_rowToMap->key(m_rowKey);
}

void TieImporter::beginTables()
{
    freeTable();
    m_rowCount = 0;
    const std::wstring staging = stagingFolder(m_folder);
    removeFolder(staging);
    if (!filedriver::FileOp::createDirectoryStructure(staging))
        VELM_THROW(velm::exception("can't create folder '%ls'", staging.c_str()));

    m_base = std::make_unique<tie::base>();
    // No discovery: a table left in the folder by an earlier import is replaced, not refused.
    m_driver = std::make_unique<tie_engine::driverTtr>(std::vector<tie_engine::driverTtr::_pathPair>{{"", staging}},
                                                       false, false);
    m_base->registerDriver(m_driver.get());
    const std::vector<tie::attrInfo> columns{tableColumn("ID", tie::_uint, true, false),
                                             tableColumn("NAME", tie::_wstring, false, true),
                                             tableColumn("NOTE", tie::_wstring, false, true)};
    m_base->createRelation("ttr", kRelation, columns, nullptr);
    std::vector<tie::projItem> inputs;
    for (const tie::attrInfo& column : columns)
        inputs.emplace_back(tie::reference(kRelation, column.name()));
    m_query = std::make_unique<tie::query>(
        m_base.get(), tie::scheme(tie::_insert, inputs, tie::predItem(tie::trueNode())));
    if (!m_query->exec())
        VELM_THROW(velm::exception("can't prepare the rows of table '%hs'", kRelation));
    m_row = {tie::atom(0, tie::_uint), tie::atom(std::wstring()), tie::atom(std::wstring())};
}

void TieImporter::beginRecord(const ImportedEntity& entity)
{
    setKeys(entity, m_rowCount);
    m_mapValues.assign({m_rowCount});
    m_rowValues.assign({entity.ids.m_plot, entity.ids.m_entity});
    m_mapToRow->write(m_mapKey, m_mapValues);
    m_rowToMap->write(m_rowKey, m_rowValues);
}

void TieImporter::addNote(const std::wstring& value)
{
    std::wstring note = m_row[kNote].getWstring();
    note += note.empty() ? value : L", " + value;
    m_row[kNote] = tie::atom(note);
}

void TieImporter::setName(const std::wstring& value)
{
    m_row[kName] = tie::atom(value);
}

void TieImporter::endRecord()
{
    m_row[kId] = tie::atom(static_cast<int>(m_rowCount), tie::_uint);
    ++m_rowCount;
    m_query->input(m_row);
    m_row[kName] = tie::atom(std::wstring());
    m_row[kNote] = tie::atom(std::wstring());
}

void TieImporter::freeTable()
{
    if (m_query) {
        m_query->free(false, false);
        m_query.reset();
    }
    if (m_driver) {
        m_base->unRegisterDriver(m_driver.get());
        m_driver.reset();
    }
    m_base.reset();
    m_row.clear();
}

void TieImporter::finish()
{
    if (!m_mapToRow)
        return;
    const bool tables = m_query != nullptr;
    freeTable();
    m_mapToRow->complete();
    m_rowToMap->complete();
    m_mapToRow.reset();
    m_rowToMap.reset();
    m_keyCount = m_rowCount = 0;
    if (!tables)
        return;
    const std::wstring staging = stagingFolder(m_folder);
    const std::wstring target = std::wstring(m_folder.c_str()) + kTableFile;
    const bool placed = velm::platform::replaceFile(velm::platform::nativePath(staging + kTableFile), target);
    removeFolder(staging);
    if (!placed)
        VELM_THROW(velm::exception("can't put table '%ls' in place", target.c_str()));
}

void TieImporter::abandon()
{
    try {
        freeTable();
    } catch (...) {
        // A table that cannot even be closed is dropped with its folder below.
    }
    m_mapToRow.reset();
    m_rowToMap.reset();
    if (!m_folder.empty())
        removeFolder(stagingFolder(m_folder));
    m_keyCount = m_rowCount = 0;
}

} // namespace import
