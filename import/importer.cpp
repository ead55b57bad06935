/*
 * Turns the records of one data source into a finished map import, a folder or a packed archive.
 * run builds it in a side folder and reads the source three times: sampleAndDivide counts the
 * placed records and divides them into plots, place gives each of them its identifiers, and fill
 * writes the table texts and then the sheet. The passes share m_plotBuilder, m_tieImporter,
 * m_placed and m_entities, so their order is fixed, and the later ones check the source against
 * what the earlier ones found. A build takes the place of the earlier import once it is complete.
 */
#include "import/importer.h"

#include "common/data_version.h"
#include "common/date_time.h"
#include "common/exception.h"
#include "common/filedriver/archive_manager.h"
#include "common/filedriver/file_op.h"
#include "common/filedriver/velm_archive.h"
#include "common/platform/file_system.h"
#include "common/log_file.h"
#include "common/platform/wformat.h"
#include "common/transcoder.h"
#include "common/unicode.h"
#include "common/unit_convertor.h"
#include "common/xpath_node.h"
#include "import/import_core.h"
#include "import/plot_builder.h"
#include "import/progress_callback.h"
#include "import/text_decoder.h"
#include "import/tie_importer.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <filesystem>
#include <optional>

namespace import {

namespace {

constexpr std::uint32_t kMostSamples = 1048576;
constexpr const wchar_t* kSheetFile = L"import.mef";
constexpr const wchar_t* kConfigFile = L"digger_config.xml";
// Below the imports folder, where imports are built: a name with a dot, which no import has, and
// no description of its own, so no list of imports takes it.
constexpr const wchar_t* kBuildFolder = L".importing";

// Thrown from inside the record loops when the progress callback asks to stop. run catches it
// ahead of std::exception, so it is reported as a cancelled import and not as a caught error.
class Cancelled : public velm::exception {
public:
    Cancelled() : velm::exception("the import was cancelled") {}
};

bool endsWith(const std::wstring& text, const std::wstring& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A file name of the folder: no separators, not "." or "..".
bool bareName(const std::wstring& name)
{
    return !name.empty() && name != L"." && name != L".." && name.find_first_of(L"/\\:") == std::wstring::npos;
}

} // namespace

Importer::Importer(ImportCore& core) : m_core(core) {}

Importer::~Importer() = default;

filedriver::FilePath Importer::outputFolder(const std::wstring& folder)
{
    std::wstring out = folder;
    // One trailing separator goes first, so that the ending is really at the end: "maps/trip.mca/"
    // becomes "maps/trip.mca" and then "maps/trip". A lone "/" becomes empty, which run refuses.
    if (!out.empty() && (out.back() == L'/' || out.back() == L'\\'))
        out.pop_back();
    if (filedriver::ArchiveManager::isVelmArchive(out) || endsWith(out, L".mca") || endsWith(out, L".MCA"))
        out.resize(out.size() - 4);
    return out;
}

void Importer::report(int level, const wchar_t* format, ...)
{
    if (!m_progress)
        return;
    va_list args;
    va_start(args, format);
    // The text is formatted here and handed on as an argument of "%ls", so a percent sign in a
    // file name is not read as a format a second time.
    const std::wstring text = velm::platform::vformatWide(format, args);
    va_end(args);
    m_progress->message(level, L"%ls", text.c_str());
}

bool Importer::increment()
{
    return !m_progress || m_progress->increment();
}

namespace {

std::filesystem::path fsPath(const std::wstring& path)
{
    return std::filesystem::path(velm::unicode::toUtf8(path));
}

std::wstring wide(const std::filesystem::path& path)
{
    return velm::unicode::fromUtf8(path.string());
}

void removeAll(const std::filesystem::path& path)
{
    // The error_code form does not throw for file errors: a leftover that can't be removed is
    // logged and the run goes on. A path that does not exist is no error.
    std::error_code error;
    std::filesystem::remove_all(path, error);
    if (error)
        g_log.warning(false, L"can't remove '%ls': %hs", wide(path).c_str(), error.message().c_str());
}

// A run killed while its import changed places (the earlier folder moved aside, the new one not
// yet in place) left the import in the build folder: it goes back before the build folder goes.
void putBackMovedAside(const std::filesystem::path& building)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(building, error)) {
        if (entry.path().extension() != ".earlier")
            continue;
        // stem drops only the last extension, so "trip.earlier" goes back as "trip". When a "trip"
        // already exists beside the build folder it wins, and the moved one stays behind to be
        // removed with the build folder.
        const std::filesystem::path target = building.parent_path() / entry.path().stem();
        std::error_code ignored;
        if (!std::filesystem::exists(target, ignored))
            std::filesystem::rename(entry.path(), target, ignored);
    }
}

} // namespace

std::wstring Importer::buildFolder(const std::wstring& importsFolder)
{
    // The build folder lies in the imports folder itself, so that place can bring a finished build
    // to its target by a rename instead of a copy.
    return wide(fsPath(importsFolder) / fsPath(kBuildFolder));
}

bool Importer::run(const ImportConfig& config, const std::wstring& folder)
{
    ImportDataConnection* connection = nullptr;
    // Cleared before anything can fail: the cleanup removes the parent of m_folder and must not
    // act on a path from an earlier run.
    m_folder.clear();
    try {
        m_target = outputFolder(folder);
        if (m_target.empty())
            VELM_THROW(velm::exception("an import needs a folder"));
        // The import is built where no list of imports looks, and takes its place only once
        // complete: a failed or killed run leaves the import as it was, and nothing that would be
        // listed as an import. What a run killed before left there goes now.
        const std::filesystem::path target = fsPath(m_target);
        const std::filesystem::path building = fsPath(buildFolder(wide(target.parent_path())));
        putBackMovedAside(building);
        removeAll(building);
        m_folder = wide(building / target.filename());
        if (!filedriver::FileOp::createDirectoryStructure(m_folder))
            VELM_THROW(velm::exception("can't create the folder '%ls'", m_folder.c_str()));
        keepPictures();
        if (!config.save(m_folder + L"/" + kConfigFile))
            VELM_THROW(velm::exception("can't write '%ls' in '%ls'", kConfigFile, m_folder.c_str()));
        connection = m_core.createConnection(config.m_driver);
        if (!connection)
            VELM_THROW(velm::exception("Driver '%hs' is not supported", config.m_driver.c_str()));
        report(ProgressCallback::Heading, L"Output path is '%ls'",
               (config.m_packed ? m_target + L".mca" : m_target + L"/").c_str());
        runSteps(config, *connection);
        // The description needs the boundary of the divided plots, so it follows the three passes;
        // pack reads id.map from the same folder and has to come later.
        if (!IdMapGenerator::save6(m_folder, 255, L"import", L"Import", config.m_purpose, m_plotBuilder->boundary(),
                                   velm::Date()))
            VELM_THROW(velm::exception("can't write the atlas description of '%ls'", m_folder.c_str()));
        m_core.releaseConnection(connection);
        // Null from here on, so that a failure in copying, packing or placing does not release the
        // connection again in the cleanup.
        connection = nullptr;
        copyIcons(config);
        if (config.m_packed)
            pack();
        else
            place();
        removeAll(building);
        report(ProgressCallback::Heading, L"Import finished");
        return true;
    } catch (Cancelled&) {
        report(ProgressCallback::Error, L"The import was cancelled.");
    } catch (std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
        report(ProgressCallback::Error, L"%hs", ex.what());
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
    // A failed pass can leave the connection open in the middle of a walk, so it is closed before
    // it is released. The state of the broken run is dropped next, and then the whole build folder
    // goes, which is the parent of m_folder.
    if (connection) {
        if (connection->isOpen())
            connection->close();
        m_core.releaseConnection(connection);
    }
    m_tieImporter.reset();
    m_plotBuilder.reset();
    m_entities.clear();
    if (!m_folder.empty())
        removeAll(fsPath(m_folder).parent_path());
    return false;
}

void Importer::keepPictures()
{
    // A picture whose new copy fails keeps the file the import had: the earlier import's pictures,
    // in its folder or its archive, start the new one.
    for (const filedriver::FilePath& earlier :
         {filedriver::FilePath(m_target + L"/"), filedriver::FilePath(m_target + L".mca/")}) {
        // The configuration file marks a folder or an archive as an import, as each run saves one.
        // The folder is tried first, and the return after the first match keeps the pictures of
        // the two from being mixed.
        if (!filedriver::FileOp::isAccessAllowed(earlier + kConfigFile, false))
            continue;
        for (const wchar_t* mask : {L"*.ico", L"*.png"})
            for (const filedriver::FilePath& name : filedriver::FileOp::findFile(earlier, mask, false))
                filedriver::FileOp::fileCopy(m_folder + L"/" + name, earlier + name, false);
        return;
    }
}

void Importer::place()
{
    // The folder built replaces the import's folder, and an archive of the same import goes: the
    // import is listed once, as it now is.
    const std::filesystem::path target = fsPath(m_target);
    // The name must end in ".earlier" because putBackMovedAside looks for that: if the run is
    // killed between the two renames, the next run finds the old import there and restores it.
    const std::filesystem::path earlier = fsPath(m_folder + L".earlier");
    std::error_code error;
    if (std::filesystem::exists(target, error)) {
        std::filesystem::rename(target, earlier, error);
        if (error)
            VELM_THROW(velm::exception("can't move the earlier import '%ls' aside: %s", m_target.c_str(),
                                       error.message().c_str()));
    }
    std::filesystem::rename(fsPath(m_folder), target, error);
    if (error) {
        // A separate error code keeps the reason of the failed move for the message while the
        // earlier import is put back.
        std::error_code back;
        if (std::filesystem::exists(earlier, back))
            std::filesystem::rename(earlier, target, back);
        VELM_THROW(velm::exception("can't move the import into '%ls': %s", m_target.c_str(), error.message().c_str()));
    }
    removeAll(earlier);
    std::filesystem::remove(fsPath(m_target + L".mca"), error);
}

void Importer::runSteps(const ImportConfig& config, ImportDataConnection& connection)
{
    // Each pass opens the source again and walks it from its first record. The first sets m_placed
    // and the plots, the second fills m_entities in source order, and the third matches its
    // records against that list by index.
    sampleAndDivide(config, connection);
    place(config, connection);
    fill(config, connection);
}

void Importer::connect(const ImportConfig& config, ImportDataConnection& connection)
{
    connection.setFirstRow(config.m_firstRow);
    connection.setCodePage(config.m_codePage);
    if (!connection.open(config.m_openConfig)) {
        report(ProgressCallback::Error, L"%ls", velm::Transcoder::unicode(connection.lastError()).c_str());
        VELM_THROW(velm::exception("Cannot connect to a data source."));
    }
    // The names are not used here; the call keeps the order a connection expects, column names
    // after open and before the position columns.
    connection.columnNames();
    if (connection.coordinateKind() != 0) {
        std::wstring first, second;
        // A postcode takes the first place and leaves the second empty; two coordinates fill both.
        // When several columns carry the same meaning the last one counts, unlike the icon column
        // below, where the first does.
        for (const ImportColumn& column : config.m_columns) {
            if (column.meaning & (ImportColumn::MeaningX | ImportColumn::MeaningPostcode))
                first = column.name;
            if (column.meaning & ImportColumn::MeaningY)
                second = column.name;
        }
        connection.setPositionColumns(config.m_coordinateRecipe, {first, second});
    }
    if (connection.iconStyleKind() != 0 && !config.m_styles.empty()) {
        std::wstring icon;
        for (const ImportColumn& column : config.m_columns)
            if (column.meaning & ImportColumn::MeaningIcon) {
                icon = column.name;
                break;
            }
        connection.setIconRules(config.m_styles, icon);
    }
}

// A walk that ends because the source failed is a failure, never the end of the data.
static void checkWalk(ImportDataConnection& connection)
{
    const std::string error = connection.lastError();
    if (!error.empty())
        VELM_THROW(velm::exception("%hs", error.c_str()));
}

void Importer::beginStep(const ImportConfig& config, ImportDataConnection& connection, const wchar_t* heading)
{
    connect(config, connection);
    report(ProgressCallback::Plain, L"%ls", heading);
    if (m_progress)
        m_progress->reset(connection.recordCount());
}

void Importer::endStep(ImportDataConnection& connection)
{
    if (m_progress)
        m_progress->reset(-1);
    if (connection.isOpen())
        connection.close();
}

void Importer::sampleAndDivide(const ImportConfig& config, ImportDataConnection& connection)
{
    // This pass connects directly instead of through beginStep, so the encoding and the warning
    // are reported ahead of the step's heading. The two later openings do not repeat them.
    connect(config, connection);
    m_plotBuilder = std::make_unique<PlotBuilder>(m_progress);
    if (const std::string encoding = connection.textEncoding(); !encoding.empty())
        report(ProgressCallback::Plain, L"The text was read as %hs.",
               meatparser_private::codePageCaption(encoding).c_str());
    if (const std::string warning = connection.warning(); !warning.empty()) {
        g_log.warning(false, L"%ls", velm::Transcoder::unicode(warning).c_str());
        report(ProgressCallback::Warning, L"%ls.", velm::Transcoder::unicode(warning).c_str());
    }
    const int records = connection.recordCount();
    const std::uint32_t n = static_cast<std::uint32_t>(std::max(records, 0));
    if (n > kMostRecords)
        VELM_THROW(velm::exception("a source of %u records is more than an import takes (%u)", n, kMostRecords));
    const std::uint32_t sampleSize = std::min(n, kMostSamples);
    m_plotBuilder->reserveSamples(sampleSize);
    report(ProgressCallback::Plain, L"[Step #1 of 5] : test %d objects for reading...", records);
    if (m_progress)
        m_progress->reset(records);
    std::optional<TmRect<int>> rect;
    std::uint32_t count = 0, taken = 0;
    int record = 0;
    for (bool more = connection.nextRecord(); more; more = connection.nextRecord()) {
        if (!increment())
            throw Cancelled();
        TmPoint<int> at;
        if (connection.position(at)) {
            rect = rect ? TmRect<int>(std::min(rect->x0, at.x), std::min(rect->y0, at.y), std::max(rect->x1, at.x),
                                      std::max(rect->y1, at.y))
                        : TmRect<int>(at.x, at.y, at.x, at.y);
            ++count;
            if (count > kMostRecords)
                VELM_THROW(velm::exception("the source gives more records than an import takes (%u)", kMostRecords));
            // Spreads the samples evenly over the records. With n = 10 and sampleSize = 4, due is
            // 0, 3, 5 and 8 for the four samples, so the placed records 1, 4, 6 and 9 are taken.
            // When sampleSize equals n, due equals taken, which stays below count, and every
            // placed record is taken; so it is when the source announces 0 records. The product
            // needs 64 bits: 1048576 times 4096 is already too large for 32.
            const std::uint64_t due = sampleSize == 0 ? 0 : (std::uint64_t(taken) * n + sampleSize / 2) / sampleSize;
            if (due < count) {
                m_plotBuilder->addSample(at);
                ++taken;
            }
        } else if (m_progress) {
            // record counts from 0 over all records, placed or not, so the index is that of the
            // source's record.
            m_progress->wrongCoordinates(record);
        }
        ++record;
    }
    checkWalk(connection);
    if (m_progress)
        m_progress->reset(-1);
    if (count == 0)
        VELM_THROW(velm::exception("all objects were banned, no data to import..."));
    m_placed = count;
    report(ProgressCallback::Heading, L"Importing %d objects", static_cast<int>(count));
    report(ProgressCallback::Plain, L"[Step #2 of 5] : divide objects to plots...");
    m_plotBuilder->divide(rect, count);
    endStep(connection);
}

void Importer::place(const ImportConfig& config, ImportDataConnection& connection)
{
    beginStep(config, connection, L"[Step #3 of 5] : retrieve objects positions and indices...");
    m_tieImporter = std::make_unique<TieImporter>();
    m_tieImporter->begin(m_folder + L"/", m_placed);
    m_entities.clear();
    m_entities.reserve(m_placed);
    const std::uint16_t category = velm::atlasID2Index("import_0");
    const std::uint16_t sheet = velm::atlasID2Index("import");
    int record = 0;
    for (bool more = connection.nextRecord(); more; more = connection.nextRecord()) {
        if (!increment())
            throw Cancelled();
        TmPoint<int> at;
        if (connection.position(at)) {
            // A surplus record is refused before it gets a plot or keys, so m_entities stays
            // within the number reserved and given to the table importer.
            if (m_entities.size() >= m_placed)
                VELM_THROW(velm::exception("the source gave more placed records than in its first reading"));
            const auto [plot, entity] = m_plotBuilder->plotOf(at);
            const ImportStyle* style = &config.m_defaultStyle;
            if (!config.m_styles.empty()) {
                // The default style stands in for a record that no rule matches, and that record
                // is reported. Without rules the default applies to all records and nothing is
                // reported.
                if (const ImportStyle* chosen = connection.iconStyle())
                    style = chosen;
                else if (m_progress)
                    m_progress->wrongIcon(record);
            }
            ImportedEntity placed;
            placed.ids = MpvIds(category, sheet, plot, entity);
            placed.model = static_cast<std::uint8_t>(style->idxModel() & 0xFF);
            placed.style = 0;
            placed.position = at;
            // Kept in source order, without gaps for records that have no position; fill depends
            // on both.
            m_entities.push_back(placed);
            m_tieImporter->addKeys(placed);
        }
        ++record;
    }
    checkWalk(connection);
    if (m_entities.size() != m_placed)
        VELM_THROW(velm::exception("the source gave %u placed records where its first reading gave %u",
                                   unsigned(m_entities.size()), unsigned(m_placed)));
    endStep(connection);
}

void Importer::fill(const ImportConfig& config, ImportDataConnection& connection)
{
    beginStep(config, connection, L"[Step #4 of 5] : put objects into the tables...");
    m_tieImporter->beginTables();
    std::size_t k = 0;
    for (bool more = connection.nextRecord(); more; more = connection.nextRecord()) {
        if (!increment())
            throw Cancelled();
        TmPoint<int> at;
        if (!connection.position(at))
            continue;
        // Entry k must be the same record as in place. If the source has since lost its fifth
        // placed record, the fifth entry meets the position of the former sixth, and where the two
        // differ the run stops instead of giving texts to the wrong object. The number in the
        // message counts placed records from 1, not source rows.
        if (k >= m_entities.size() || m_entities[k].position != at)
            VELM_THROW(velm::exception("the source changed while it was imported: record %u is not where it was",
                                       unsigned(k + 1)));
        m_tieImporter->beginRecord(m_entities[k]);
        const std::vector<std::wstring>& values = connection.values();
        std::wstring label;
        for (const ImportColumn& column : config.m_columns) {
            // A negative index or one past the end of a short row gives an empty text, so that a
            // stored column still adds its note and the later notes keep their places.
            const std::wstring value = column.originalColumn >= 0 &&
                                               static_cast<std::size_t>(column.originalColumn) < values.size()
                                           ? values[static_cast<std::size_t>(column.originalColumn)]
                                           : std::wstring();
            if (column.storedInTable)
                m_tieImporter->addNote(value);
            // Each visible value is followed by a space and the last space is cut off below: "Oak"
            // and "12" give "Oak 12 " and then "Oak 12".
            if (column.visibleOnMap)
                label += value + L" ";
        }
        if (!label.empty()) {
            label.pop_back();
            m_tieImporter->setName(label);
        }
        m_tieImporter->endRecord();
        ++k;
    }
    checkWalk(connection);
    if (k != m_entities.size())
        VELM_THROW(velm::exception("the source gave %u placed records where its first reading gave %u", unsigned(k),
                                   unsigned(m_entities.size())));
    if (m_progress)
        m_progress->reset(-1);
    report(ProgressCallback::Plain, L"[Step #5 of 5] : put objects into the graphic entity files...");
    if (m_progress)
        m_progress->reset(static_cast<int>(m_entities.size()));
    // The source order has served its purpose once the texts are matched. Sorting compares the
    // plot first, so the entities of one plot lie together and each plot is begun and ended once.
    std::sort(m_entities.begin(), m_entities.end());
    m_plotBuilder->beginSheet();
    int current = -1;
    for (const ImportedEntity& entity : m_entities) {
        if (!increment())
            throw Cancelled();
        // A change of plot ends the open one and begins the next: plots 2, 2, 5 give begin 2, end,
        // begin 5, and the end after the loop closes 5. The value -1 means that none is open yet.
        if (entity.ids.m_plot != current) {
            if (current >= 0)
                m_plotBuilder->endPlot();
            current = entity.ids.m_plot;
            m_plotBuilder->beginPlot(entity.ids.m_plot);
        }
        m_plotBuilder->addEntity(entity);
    }
    if (current >= 0)
        m_plotBuilder->endPlot();
    m_plotBuilder->writeSheet(m_folder + L"/" + kSheetFile);
    m_entities.clear();
    m_entities.shrink_to_fit();
    m_tieImporter->finish();
    m_tieImporter.reset();
    endStep(connection);
}

void Importer::copyIcons(const ImportConfig& config)
{
    std::vector<const ImportStyle*> styles{&config.m_defaultStyle};
    for (const ImportStyle& style : config.m_styles)
        styles.push_back(&style);
    // Names whose new picture arrived under a ".new" ending. That ending matches neither mask
    // below, so the fresh copies survive the removal of the old pictures and can then take their
    // names.
    std::vector<std::wstring> copies;
    for (const ImportStyle* style : styles) {
        const std::wstring& original = style->value(ImportStyle::ParamFileOriginal);
        const std::wstring& copied = style->value(ImportStyle::ParamFileCopied);
        // The copy's name comes from a stored description: it must name a file of this folder.
        const std::wstring target = m_folder + L"/" + copied + L".new";
        if (original.empty() || !bareName(copied) || !filedriver::FileOp::fileCopy(target, original, false)) {
            report(ProgressCallback::Error, L"Cannot copy the file '%ls'.", original.c_str());
            continue;
        }
        copies.push_back(copied);
    }
    // Old pictures go; a picture whose new copy failed keeps its old file.
    for (const wchar_t* mask : {L"*.ico", L"*.png"})
        for (const filedriver::FilePath& name : filedriver::FileOp::findFile(m_folder + L"/", mask, false))
            if (std::find(copies.begin(), copies.end(), name) != copies.end() ||
                std::none_of(styles.begin(), styles.end(),
                             [&name](const ImportStyle* s) { return s->value(ImportStyle::ParamFileCopied) == name; }))
                filedriver::FileOp::fileRemove(m_folder + L"/" + name);
    for (const std::wstring& copied : copies)
        filedriver::FileOp::fileRename(m_folder + L"/" + copied + L".new", m_folder + L"/" + copied);
    report(ProgressCallback::Plain, L"%d icons copied.", static_cast<int>(copies.size()));
}

void Importer::pack()
{
    filedriver::VelmArchive::Properties properties;
    const beacon::XPathNode map((m_folder + L"/id.map").c_str(), beacon::XPathNode::FromFile);
    // The description holds its values as elements (an attribute of the name is taken too): the
    // archive's header tells the atlas the sheet, its version, its vendor and its area.
    const auto take = [&properties](const beacon::XPathNode& node, const wchar_t* name, const wchar_t* key) {
        // Attributes are read first and elements after them, so an element wins over an attribute
        // of the same name; among several elements the last counts. A name found in neither form
        // sets no property.
        for (int i = 0; i < node.nAttribute(); ++i)
            if (std::wstring(node.getAttributeName(i)) == name)
                properties[key] = node.getAttributeValue(i);
        for (const beacon::XPathNode& element : node.evaluate(name))
            properties[key] = element.value();
    };
    for (const beacon::XPathNode& atlas : map.evaluate(L"/map_export/atlas")) {
        take(atlas, L"purpose", L"purpose");
        take(atlas, L"version", L"version");
        take(atlas, L"data_version", L"data_version");
        take(atlas, L"data_vendor_id", L"data_vendor_id");
        take(atlas, L"data_src", L"data_source");
    }
    for (const beacon::XPathNode& sheet : map.evaluate(L"/map_export/atlas/sheet")) {
        take(sheet, L"id", L"sheet_id");
        take(sheet, L"caption", L"sheet_caption");
        take(sheet, L"boundary", L"boundary");
    }
    std::vector<filedriver::FilePath> files;
    double total = 0;
    for (const filedriver::FilePath& name : filedriver::FileOp::findFile(m_folder + L"/", L"*", false)) {
        files.push_back(m_folder + L"/" + name);
        total += filedriver::FileOp::fileSize(files.back());
    }
    const filedriver::FilePath archive = m_target + L".mca";
    // The archive replaces an older one only once it is complete.
    filedriver::VelmArchive::pack(archive, files, {{"blockSize", 4096}}, properties);
    const double size = filedriver::FileOp::fileSize(archive);
    velm::UnitConvertor units;
    units.init(velm::UnitConvertor::Metric);
    std::wstring sizeText;
    units.format(size, velm::UnitConvertor::DataSize, sizeText, 3, velm::UnitConvertor::SignificantDigits);
    // The percentage compares the archive with the files put into it: 1000000 bytes from 4000000
    // give 25.0. When the files hold no bytes, 100 is reported instead of dividing by zero.
    report(ProgressCallback::Plain, L"Imported data was packed to %ls (to %.1lf percent).", sizeText.c_str(),
           total > 0 ? 100.0 * size / total : 100.0);
    // The import is listed once, as it now is: a folder of it made before goes.
    removeAll(fsPath(m_target));
}

} // namespace import
