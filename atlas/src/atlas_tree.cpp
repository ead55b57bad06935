#include "atlas/atlas_tree.h"

#include "atlas/src/atlas_paths.h"
#include "atlas/src/data_set_values.h"
#include "beacon/doc.h"
#include "beacon/r_operator.h"
#include "beacon/rwb_operator.h"
#include "common/data_version.h"
#include "common/exception.h"
#include "common/filedriver/archive_manager.h"
#include "common/filedriver/file_op.h"
#include "common/log_file.h"
#include "common/profiler.h"
#include "common/tokenizer.h"
#include "common/transcoder.h"

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <new>

using filedriver::FileOp;
using filedriver::FilePath;

namespace {

const wchar_t* const kAppPath = L"__APPPATH__";

std::wstring appPath(const std::wstring& key)
{
    return L"/app/" + key;
}

template <class Keep>
std::deque<AtlasComposer::Sheet> copiesOf(const std::deque<AtlasComposer::Sheet>& sheets, Keep keep)
{
    std::deque<AtlasComposer::Sheet> result;
    std::copy_if(sheets.begin(), sheets.end(), std::back_inserter(result), keep);
    return result;
}

} // namespace

const AtlasComposer::SheetLevel AtlasTree::_defaultSubNodesLevel[5] = {LevelContinent, LevelCountry, LevelRegion,
                                                                       LevelRegion, LevelNone};

AtlasTree::AtlasTree(const FilePath& description) : m_nextImportIndex(0xFFFF)
{
    init(description);
    g_profiler.profilerStart();
    if (const std::wstring root = importRoot(); !root.empty()) {
        const FilePath folder = atlas_paths::directoryName(root);
        for (const FilePath& name : FileOp::findFile(folder, L"*", true)) {
            const FilePath candidate = atlas_paths::directoryName(folder + name);
            if (FileOp::isAccessAllowed(candidate, true) &&
                FileOp::isAccessAllowed(candidate + L"digger_config.xml", false))
                m_importFolders.push_back(candidate);
        }
        initImportConfig();
    }
    for (Sheet& sheet : m_sheets)
        completeSheet(sheet);
    g_profiler.logStep("AtlasTree::AtlasTree");
}

AtlasTree::AtlasTree(const FilePath& description, const std::vector<FilePath>& dataSetFiles) : m_nextImportIndex(0xFFFF)
{
    init(description);
    g_profiler.profilerStart();
    for (const FilePath& file : dataSetFiles)
        m_importFolders.push_back(atlas_paths::directoryName(file.extractFilePath()));
    g_profiler.profilerStart();
    initImportConfig();
    g_profiler.logStep("AtlasTree::initImportConfig");

    for (const FilePath& file : dataSetFiles) {
        const FilePath folder = atlas_paths::directoryName(file.extractFilePath());
        std::vector<atlas_data_set::Values> sheets;
        if (filedriver::ArchiveManager::isFileFromVelmArchive(file)) {
            const FilePath archive = filedriver::ArchiveManager::velmArchiveName(file);
            if (!FileOp::isAccessAllowed(archive, false))
                continue;
            const atlas_data_set::Values values = atlas_data_set::fromArchive(archive);
            if (values.purpose == IdMapGenerator::PurposeImage)
                continue;
            sheets.push_back(values);
        } else {
            sheets = atlas_data_set::fromIdFileSheets(file);
        }
        for (const atlas_data_set::Values& values : sheets) {
            Sheet* sheet = values.sheetId == L"import" ? findByFolder(folder) : find(values.sheetId);
            if (sheet) {
                sheet->dataVersion = values.dataVersion;
                sheet->vendorId = values.vendorId;
                sheet->dataPath = folder;
                sheet->files = FileOp::findFile(folder, L"*", false);
                sheet->installed = true;
                sheet->purpose = values.purpose;
                sheet->boundary = values.boundary;
            }
            atlas_data_set::logValues(values, folder);
        }
    }
    m_appPath = atlas_paths::directoryName(description.extractFilePath());
    g_profiler.logStep("AtlasTree::AtlasTree");
}

AtlasTree::~AtlasTree() = default;

void AtlasTree::init(const FilePath& description)
{
    g_profiler.profilerStart();
    m_appPath = atlas_paths::directoryName(description.extractFilePath());
    std::unique_ptr<beacon::Doc> document(beacon::Doc::createDoc(beacon::XmlDocument));
    document->init(description.c_str());
    m_pAtlasDoc = std::move(document);
    m_readIds.clear();
    beacon::ROperator sheets(m_pAtlasDoc.get(), L"/atlas/sheet");
    if (sheets.isValid()) {
        do
            parseSheet(sheets, LevelEarth);
        while (sheets.next());
    }
    m_readIds.clear();
    g_profiler.logStep("AtlasTree::init");
}

std::wstring AtlasTree::parseSheet(const beacon::ROperator& element, SheetLevel defaultLevel)
{
    Sheet sheet;
    sheet.id = element.read(L"id");
    if (!m_readIds.insert(sheet.id).second) {
        g_log.warning(false, L"AtlasTree: sheet '%ls' is listed more than once; the repetition is left out",
                      sheet.id.c_str());
        return std::wstring();
    }
    sheet.caption = element.read(L"caption", std::nothrow);
    sheet.dataVersion = element.read(L"data_version", 0u, std::nothrow);
    sheet.state = SheetClosed;
    sheet.openState = SheetClosed;
    sheet.index = velm::atlasID2Index(velm::Transcoder::codepage(sheet.id).c_str());
    sheet.level = parseLevels(element.read(L"level", std::nothrow));
    if (sheet.level == LevelNone)
        sheet.level = defaultLevel;
    if (const std::wstring dataPath = element.read(L"data_path", std::nothrow); !dataPath.empty()) {
        sheet.dataPath = atlas_paths::directoryName(dataPath);
        sheet.files = FileOp::findFile(sheet.dataPath, L"*", false);
    }
    sheet.installed = false;

    const SheetLevel subLevel =
        sheet.level >= LevelEarth && sheet.level <= LevelRegion ? _defaultSubNodesLevel[sheet.level] : LevelNone;
    beacon::ROperator subSheets(element, L"sheet");
    if (subSheets.isValid()) {
        do {
            if (std::wstring id = parseSheet(subSheets, subLevel); !id.empty())
                sheet.subSheets.push_back(std::move(id));
        } while (subSheets.next());
    }
    sheet.boundary = TmRect<int>();
    sheet.vendorId = 0;
    sheet.purpose = IdMapGenerator::PurposeNone;
    m_sheets.push_front(sheet);
    return sheet.id;
}

AtlasComposer::SheetLevel AtlasTree::parseLevels(const std::wstring& word) const
{
    static const wchar_t* const kWords[] = {L"earth", L"continent", L"country", L"state", L"region"};
    for (int level = LevelEarth; level <= LevelRegion; ++level) {
        if (word == kWords[level])
            return static_cast<SheetLevel>(level);
    }
    return LevelNone;
}

AtlasComposer::SheetState AtlasTree::mappedState(SheetState state)
{
    if (state == SheetMixed)
        return SheetOpen;
    if (state == SheetUnavailable)
        return SheetClosed;
    return state;
}

void AtlasTree::completeSheet(Sheet& sheet)
{
    if (filedriver::ArchiveManager::isFileFromVelmArchive(sheet.dataPath)) {
        const FilePath archive = filedriver::ArchiveManager::velmArchiveName(sheet.dataPath);
        if (!FileOp::isAccessAllowed(archive, false))
            return;
        const atlas_data_set::Values values = atlas_data_set::fromArchive(archive);
        sheet.dataVersion = values.dataVersion;
        sheet.vendorId = values.vendorId;
        sheet.purpose = values.purpose;
        sheet.boundary = values.boundary;
        atlas_data_set::logValues(values, sheet.dataPath);
        return;
    }
    const FilePath idFile = sheet.dataPath + L"id.map";
    if (sheet.dataPath.empty() || !FileOp::isAccessAllowed(idFile, false)) {
        if (sheet.vendorId != 255) {
            sheet.dataVersion = 0;
            sheet.vendorId = 0;
        }
        return;
    }
    atlas_data_set::Values values = atlas_data_set::fromIdFile(idFile);
    values.sheetId = sheet.id;
    sheet.dataVersion = values.dataVersion;
    sheet.vendorId = values.vendorId;
    sheet.purpose = values.purpose;
    // The sheet's own entry in the file tells the area that its data covers.
    for (const atlas_data_set::Values& entry : atlas_data_set::fromIdFileSheets(idFile))
        if (entry.sheetId == sheet.id)
            sheet.boundary = entry.boundary;
    atlas_data_set::logValues(values, sheet.dataPath);
}

// Items

std::wstring AtlasTree::prefixAppPath(const std::wstring&, const std::wstring& value) const
{
    if (value.compare(0, std::wcslen(kAppPath), kAppPath) != 0)
        return value;
    // The rest is a path below the atlas's folder, written with either separator.
    return m_appPath + atlas_paths::withSlashes(value.substr(std::wcslen(kAppPath)));
}

std::wstring AtlasTree::privateItem(const std::wstring& key) const
{
    const beacon::ROperator root(m_pAtlasDoc.get(), nullptr);
    return root.read(appPath(key).c_str(), std::nothrow);
}

std::vector<std::wstring> AtlasTree::privateItem(const std::wstring& key, const std::wstring& field) const
{
    std::vector<std::wstring> values;
    beacon::ROperator entries(m_pAtlasDoc.get(), appPath(key).c_str());
    if (entries.isValid()) {
        do
            values.push_back(entries.read(field.c_str(), std::nothrow));
        while (entries.next());
    }
    return values;
}

std::wstring AtlasTree::privateItem(const std::wstring& key, const std::wstring& field, const std::wstring& keyPath,
                                    const std::wstring& keyValue) const
{
    const beacon::ROperator entry(m_pAtlasDoc.get(), appPath(key).c_str(), keyPath.c_str(), keyValue.c_str());
    return entry.isValid() ? entry.read(field.c_str(), std::nothrow) : std::wstring();
}

std::wstring AtlasTree::item(const std::wstring& key, const std::wstring& field, const std::wstring& keyPath,
                             const std::wstring& keyValue) const
{
    return prefixAppPath(key, privateItem(key, field, keyPath, keyValue));
}

std::vector<std::wstring> AtlasTree::item(const std::wstring& key, const std::wstring& field) const
{
    std::vector<std::wstring> values = privateItem(key, field);
    for (std::wstring& value : values)
        value = prefixAppPath(key, value);
    return values;
}

std::wstring AtlasTree::item(const std::wstring& key) const
{
    return prefixAppPath(key, privateItem(key));
}

void AtlasTree::setItem(const std::wstring& key, const std::wstring& value)
{
    beacon::RWBOperator root(m_pAtlasDoc.get(), nullptr);
    root.write(appPath(key).c_str(), value);
    m_pAtlasDoc->save();
}

// Queries

AtlasTree::Sheet* AtlasTree::find(const std::wstring& id)
{
    for (Sheet& sheet : m_sheets) {
        if (sheet.id == id)
            return &sheet;
    }
    return nullptr;
}

const AtlasTree::Sheet* AtlasTree::find(const std::wstring& id) const
{
    return const_cast<AtlasTree*>(this)->find(id);
}

const AtlasTree::Sheet& AtlasTree::existing(const std::wstring& id) const
{
    const Sheet* sheet = find(id);
    if (!sheet)
        VELM_THROW(velm::exception("AtlasTree: no sheet '%ls' in the atlas", id.c_str()));
    return *sheet;
}

const AtlasTree::Sheet* AtlasTree::parentOf(const std::wstring& id) const
{
    for (const Sheet& sheet : m_sheets) {
        for (const std::wstring& sub : sheet.subSheets) {
            if (sub == id)
                return &sheet;
        }
    }
    return nullptr;
}

AtlasTree::Sheet* AtlasTree::findByFolder(const FilePath& folder)
{
    for (Sheet& sheet : m_sheets) {
        if (!sheet.dataPath.empty() && sheet.dataPath == folder)
            return &sheet;
    }
    return nullptr;
}

std::deque<AtlasComposer::Sheet> AtlasTree::mapSheets(SheetState state) const
{
    return copiesOf(m_sheets, [state](const Sheet& sheet) { return sheet.openState == state; });
}

std::deque<AtlasComposer::Sheet> AtlasTree::mapSheets(SheetLevel level) const
{
    return copiesOf(m_sheets, [level](const Sheet& sheet) { return sheet.level == level; });
}

std::deque<AtlasComposer::Sheet> AtlasTree::mapSheets(const std::wstring& id) const
{
    std::deque<Sheet> result;
    mapSheetsInto(id, result, 0);
    return result;
}

void AtlasTree::mapSheetsInto(const std::wstring& id, std::deque<Sheet>& result, std::size_t depth) const
{
    // Ids are unique, so the tree has no cycle; the depth bound only guards against one.
    const Sheet* sheet = find(id);
    if (!sheet || depth > m_sheets.size())
        return;
    result.push_back(*sheet);
    for (const std::wstring& sub : sheet->subSheets)
        mapSheetsInto(sub, result, depth + 1);
}

const std::deque<AtlasComposer::Sheet>& AtlasTree::mapSheets() const
{
    return m_sheets;
}

const AtlasComposer::Sheet& AtlasTree::sheet(const std::wstring& id) const
{
    return existing(id);
}

AtlasComposer::Sheet AtlasTree::sheetSafe(const std::wstring& id) const
{
    const Sheet* sheet = find(id);
    return sheet ? *sheet : Sheet();
}

AtlasComposer::Sheet AtlasTree::sheet(const std::wstring& id, SheetLevel level) const
{
    const Sheet* sheet = find(id);
    for (std::size_t step = 0; sheet && step <= m_sheets.size(); ++step) {
        if (sheet->level == level)
            return *sheet;
        if (sheet->level < level)
            return Sheet();
        sheet = parentOf(sheet->id);
    }
    return Sheet();
}

std::pair<std::uint32_t, std::uint32_t> AtlasTree::minMaxDataVersions() const
{
    std::pair<std::uint32_t, std::uint32_t> range(4294967295u, 0);
    for (const Sheet& sheet : m_sheets) {
        if (sheet.dataVersion == 0 || sheet.purpose != IdMapGenerator::PurposeRegion)
            continue;
        if (sheet.dataVersion < range.first)
            range.first = sheet.dataVersion;
        if (sheet.dataVersion > range.second)
            range.second = sheet.dataVersion;
    }
    return range;
}

// Sheet states

void AtlasTree::setSheetStateInner(const std::wstring& id, SheetState state)
{
    Sheet* sheet = find(id);
    if (!sheet || sheet->state == SheetUnavailable)
        return;
    sheet->state = state;
    sheet->openState = mappedState(state);
    const std::vector<std::wstring> subSheets = sheet->subSheets;
    for (const std::wstring& sub : subSheets)
        setSheetStateInner(sub, state);
}

void AtlasTree::setSheetState(SheetState state)
{
    std::vector<std::wstring> earths;
    for (const Sheet& sheet : m_sheets) {
        if (sheet.level == LevelEarth)
            earths.push_back(sheet.id);
    }
    for (const std::wstring& id : earths)
        setSheetStateInner(id, state);
}

void AtlasTree::setSheetState(const std::wstring& id, SheetState state)
{
    setSheetStateInner(id, state);
    updateMixedStates(id);
}

void AtlasTree::updateMixedStates(const std::wstring& id)
{
    std::wstring child = id;
    for (std::size_t step = 0; step <= m_sheets.size(); ++step) {
        Sheet* parent = const_cast<Sheet*>(parentOf(child));
        if (!parent)
            return;
        bool allUnavailable = true;
        bool allOpen = true;
        bool allClosed = true;
        for (const std::wstring& sub : parent->subSheets) {
            const Sheet* sheet = find(sub);
            if (!sheet || sheet->state == SheetUnavailable)
                continue;
            allUnavailable = false;
            allOpen = allOpen && sheet->state == SheetOpen;
            allClosed = allClosed && sheet->state == SheetClosed;
        }
        parent->state = allUnavailable ? SheetUnavailable : allOpen ? SheetOpen : allClosed ? SheetClosed : SheetMixed;
        parent->openState = mappedState(parent->state);
        child = parent->id;
    }
}

void AtlasTree::setInstalledSheets(const std::wstring& ids, bool installed)
{
    setInstalledSheetsInner(ids, installed);
    updateAvailability();
}

void AtlasTree::setInstalledSheetsInner(const std::wstring& ids, bool installed)
{
    if (ids.empty() || ids == L"allmaps") {
        for (Sheet& sheet : m_sheets)
            sheet.installed = installed;
        return;
    }
    for (const std::wstring& id : velm::WTokenizer(ids, L",", false))
        setInstalled(id, installed);
}

void AtlasTree::setInstalled(const std::wstring& id, bool installed)
{
    // The marking descends through the sub-trees but stops below a continent.
    Sheet* sheet = find(id);
    if (!sheet)
        return;
    sheet->installed = installed;
    if (sheet->level == LevelContinent)
        return;
    const std::vector<std::wstring> subSheets = sheet->subSheets;
    for (const std::wstring& sub : subSheets)
        setInstalled(sub, installed);
}

void AtlasTree::updateAvailability()
{
    std::vector<std::wstring> countries;
    for (Sheet& sheet : m_sheets) {
        sheet.state = sheet.installed ? SheetClosed : SheetUnavailable;
        sheet.openState = mappedState(sheet.state);
        if (sheet.level == LevelCountry)
            countries.push_back(sheet.id);
    }
    for (const std::wstring& id : countries)
        updateMixedStates(id);
}
