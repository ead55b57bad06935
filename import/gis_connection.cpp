/*
 * Joins a geometry parser and an attribute parser into one stream of points. open() opens both
 * files and walks the geometry once to count the points, so a layer that cannot be read or holds
 * none fails there. nextRecord() then moves both parsers on together, and position(), values() and
 * iconStyle() read what they hold for the current record. Listing values or symbols moves the same
 * parsers and rewinds them, so it belongs before the delivery, not within it. The subclasses
 * differ in what a style rule is keyed on: a column value for shapefiles, the point's symbol for
 * MapInfo files.
 */
#include "import/gis_connection.h"

#include "common/filedriver/file_path.h"
#include "common/transcoder.h"
#include "import/gather_dialogs.h"
#include "import/prj_reader.h"
#include "import/raw_connection.h"

#include <QCoreApplication>
#include <QFileDialog>

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>

namespace digger {

namespace {

const std::wstring kEmpty;

std::wstring tr(const char* context, const char* text)
{
    return QCoreApplication::translate(context, text).toStdWString();
}

} // namespace

GisConnection::GisConnection(const std::string& driverName, const std::wstring& caption,
                             std::unique_ptr<meatparser::MeatParser> geometry,
                             std::unique_ptr<meatparser::MeatParser> attributes)
    : m_geometry(std::move(geometry)), m_attributes(std::move(attributes)), m_driverName(driverName),
      m_caption(caption)
{
}

GisConnection::~GisConnection() = default;

std::wstring GisConnection::gatherInformation(const std::wstring& openConfig)
{
    const QString folder = QString::fromStdWString(filedriver::FilePath(openConfig).extractFilePath());
    // The caption becomes the visible part of the dialog's filter, for example "ArcInfo Driver
    // [SHP/DBF/SHX] (*.shp)"; Qt takes the pattern from the parentheses.
    const QString filter = QString::fromStdWString(m_caption) + " (*" + fileExtension() + ")";
    const QString chosen = QFileDialog::getOpenFileName(dialogParent(), QString(), folder, filter);
    // A cancelled dialog gives an empty name, and the configuration stays as it was.
    if (chosen.isEmpty())
        return openConfig;
    const filedriver::FilePath path(chosen.toStdWString());
    // open() appends both extensions to this text, so it must carry none itself.
    return std::wstring(path.extractFilePath()) + std::wstring(path.extractFileName(true));
}

std::wstring GisConnection::describe(const std::wstring& openConfig)
{
    return tr("GisConnection", "File") + L": " + std::wstring(filedriver::FilePath(openConfig).extractFileName(false));
}

bool GisConnection::open(const std::wstring& openConfig)
{
    // close() also sets m_iconCount back to -1; without that, recordCount() below would return the
    // count of the layer opened before.
    close();
    // Set before the files are tried, because recordCount() counts nothing while m_opened is
    // false.
    m_opened = true;
    const std::wstring geometryExtension(fileExtension(), fileExtension() + std::strlen(fileExtension()));
    const char* attributes = attributeFileExtension();
    const std::wstring attributeExtension(attributes, attributes + std::strlen(attributes));
    if (!m_geometry->open(openConfig + geometryExtension))
        m_opened = false;
    // Tried even when the geometry file failed, so that lastError() can report both files in one
    // message.
    if (!m_attributes->open(openConfig + attributeExtension))
        m_opened = false;
    if (m_opened) {
        recordCount();
        // The import takes point objects: a layer without any has nothing to import, which the
        // user learns where the layer is chosen rather than after the run.
        if (m_walkError.empty() && m_iconCount == 0)
            m_walkError = m_otherCount == 0
                              ? "The layer holds no objects: there is nothing to import."
                              : "The layer holds no point objects, only " + std::to_string(m_otherCount) +
                                    " lines, areas or texts, which are not imported: there is nothing to import.";
        // A file that cannot be read to its end is refused at once rather than cut short later.
        if (!m_walkError.empty()) {
            m_opened = false;
            // Drops the cached count, so that recordCount() answers 0 for the refused layer
            // instead of the points met before the failure.
            m_iconCount = -1;
        }
    }
    return m_opened;
}

void GisConnection::close()
{
    m_geometry->close();
    m_attributes->close();
    m_iconRules.clear();
    m_opened = m_iconsRemain = m_delivered = false;
    m_iconCount = -1;
    m_record = m_point = m_otherCount = 0;
    m_walkError.clear();
}

std::string GisConnection::lastError()
{
    // m_walkError takes the place of the geometry error because recordCount() copies that error
    // into it; joining the two would show the same text twice. An attribute error follows on a
    // line of its own.
    std::string error = m_walkError.empty() ? m_geometry->m_error : m_walkError;
    if (!m_attributes->m_error.empty())
        error += (error.empty() ? "" : "\n") + m_attributes->m_error;
    return error;
}

// Judges the record the geometry parser holds now, so it means something only after a next(). A
// record without a meaning is not a point.
bool GisConnection::isIcon() const
{
    const auto found = m_geometry->m_attributes.find(meatparser::AttributeMeaning);
    return found != m_geometry->m_attributes.end() && found->second == L"icon";
}

int GisConnection::recordCount()
{
    // -1 marks a layer not yet counted, as 0 is a valid count. open() does the walk, and later
    // calls return the stored number without moving the parser.
    if (m_iconCount != -1)
        return m_iconCount;
    if (!m_opened)
        return 0;
    int count = 0;
    m_otherCount = 0;
    m_geometry->rewind();
    // next() returns whether more records follow the one it has just read, so the record is
    // examined even when further turns false; testing it first would lose the last one. A file
    // that declares no records is not read at all.
    for (bool further = m_geometry->m_recordCount != 0; further;) {
        further = m_geometry->next();
        if (!m_geometry->m_error.empty()) {
            m_walkError = m_geometry->m_error;
            break;
        }
        if (isIcon())
            count += pointCount();
        else if (const auto meaning = m_geometry->m_attributes.find(meatparser::AttributeMeaning);
                 meaning != m_geometry->m_attributes.end() &&
                 (meaning->second == L"line" || meaning->second == L"area" || meaning->second == L"text"))
            ++m_otherCount;
    }
    // The walk moved the geometry file alone. It must go back to its start, or the first
    // readBoth() would pair the first attributes with the wrong geometry.
    m_geometry->rewind();
    m_iconCount = count;
    m_iconsRemain = count > 0;
    return count;
}

bool GisConnection::readBoth()
{
    // Counts from 1 and serves the message below.
    ++m_record;
    // Both results are stored before they are combined: joining the calls with && would skip the
    // attribute file after the last geometry record and leave that record without its attributes.
    const bool geometry = m_geometry->next();
    const bool attributes = m_attributes->next();
    if (!m_geometry->m_error.empty() || !m_attributes->m_error.empty())
        return false;
    // The two files hold their records in the same order; one that ends early would give the
    // records after it the wrong attributes, or none.
    if (m_attributes->m_values.empty() && !columnNames().empty()) {
        m_walkError = "The attribute file " + std::string(attributeFileExtension()) + " holds no record for record " +
                      std::to_string(m_record) + " of the " + std::string(fileExtension()) + " file.";
        return false;
    }
    return geometry && attributes;
}

// A point record without coordinates still counts as one, so it is delivered once and position()
// then returns false for it. The sum is held to INT_MAX before the cast, which could not represent
// more.
int GisConnection::pointCount() const
{
    std::size_t count = 0;
    for (const auto& part : m_geometry->m_parts)
        count += part.size();
    return std::max(1, static_cast<int>(std::min<std::size_t>(count, INT_MAX)));
}

bool GisConnection::nextRecord()
{
    // The further points of a multipoint record, with the record's attributes.
    if (m_delivered && m_point + 1 < pointCount()) {
        // No file is read here: a record of three points is delivered with m_point 0, 1 and 2
        // before the next readBoth(), and values() stays the same for all three.
        ++m_point;
        return true;
    }
    m_point = 0;
    m_delivered = false;
    if (!m_iconsRemain)
        return false;
    bool more = readBoth();
    // Passes over lines, areas and texts in both files. It also ends when more is false, which can
    // still leave a valid last record in the parsers.
    while (!isIcon() && more)
        more = readBoth();
    // Only notes that nothing follows; the record just read is still delivered below if it is a
    // point. The next call, once its further points are used up, returns false without reading.
    if (!more)
        m_iconsRemain = false;
    if (!lastError().empty())
        return false;
    // Makes the record exactly as long as the column list, so that values() can be indexed by
    // column: a short record gains empty texts, a long one loses its surplus.
    m_attributes->m_values.resize(columnNames().size());
    m_delivered = isIcon();
    return m_delivered;
}

bool GisConnection::position(TmPoint<int>& out)
{
    // m_point counts through all parts as if they were one list. With parts of 2 and 3 points,
    // index 3 passes the first part, becomes 1 and picks the second point of the second part.
    int index = m_point;
    for (const auto& part : m_geometry->m_parts) {
        if (index < static_cast<int>(part.size())) {
            out = part[index];
            return true;
        }
        index -= static_cast<int>(part.size());
    }
    return false;
}

std::wstring GisConnection::contents()
{
    if (!m_opened)
        return {};
    const QString points = QCoreApplication::translate("GisConnection", "The layer holds %n point object(s)", nullptr,
                                                       recordCount());
    if (m_otherCount == 0)
        return (points + QCoreApplication::translate("GisConnection", "; lines and areas are not imported."))
            .toStdWString();
    return (points + QCoreApplication::translate("GisConnection", " and %n line(s), area(s) or text(s), which are not imported.",
                                                 nullptr, m_otherCount))
        .toStdWString();
}

const std::vector<std::wstring>& GisConnection::values()
{
    return m_attributes->m_values;
}

std::set<std::wstring> GisConnection::distinctValues(const std::wstring& column, int limit)
{
    std::set<std::wstring> found;
    const int index = attributeColumn(column);
    if (!m_opened || index < 0)
        return found;
    // Both files start over, since the values must belong to the geometry that isIcon() judges.
    m_geometry->rewind();
    m_attributes->rewind();
    for (bool further = true; further && static_cast<int>(found.size()) < limit;) {
        further = m_geometry->next();
        // next() stands before further, so that the attribute file is read even when the geometry
        // file has just given its last record.
        further = m_attributes->next() && further;
        if (!m_geometry->m_error.empty() || !m_attributes->m_error.empty())
            break;
        const std::vector<std::wstring>& values = m_attributes->m_values;
        if (isIcon() && index < static_cast<int>(values.size()) && !values[index].empty())
            found.insert(values[index]);
    }
    // An error left here would make nextRecord() return false later, as it stops whenever
    // lastError() has a text.
    m_geometry->m_error.clear();
    m_attributes->m_error.clear();
    m_geometry->rewind();
    m_attributes->rewind();
    return found;
}

void GisConnection::setIconRules(const std::vector<ImportStyle>& styles, const std::wstring&)
{
    m_iconRules.clear();
    // When two styles share a distinctStyle(), the later one replaces the earlier.
    for (const ImportStyle& style : styles)
        m_iconRules[style.distinctStyle()] = style;
}

// The pointer leads into m_iconRules and holds until the next setIconRules() or close(), which
// empty the map.
const ImportStyle* GisConnection::ruleOf(const std::wstring& value) const
{
    const auto found = m_iconRules.find(value);
    return found == m_iconRules.end() ? nullptr : &found->second;
}

ArcinfoConnection::ArcinfoConnection(const std::string& driverName, const std::wstring& caption)
    : GisConnection(driverName, caption, meatparser::createParser(meatparser::ParserShp),
                    meatparser::createParser(meatparser::ParserDbf))
{
}

bool ArcinfoConnection::open(const std::wstring& openConfig)
{
    // Cleared before the base class opens anything, so that a failed open does not keep the system
    // of an earlier layer.
    m_declaredRecipe.clear();
    m_declaredName.clear();
    m_declaredRefusal.clear();
    if (!GisConnection::open(openConfig))
        return false;
    std::string text;
    std::string prjPath;
    // Both spellings are tried because file names are case-sensitive on some systems. After the
    // loop, prjPath is empty exactly when neither could be opened.
    for (const char* extension : {".prj", ".PRJ"}) {
        prjPath = velm::Transcoder::codepage(openConfig) + extension;
        std::ifstream file(prjPath, std::ios::binary);
        if (file) {
            text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
            break;
        }
        prjPath.clear();
    }
    // A layer without this file opens normally, with neither a recipe nor a refusal.
    if (prjPath.empty())
        return true;
    const meatparser_private::DeclaredSystem declared = meatparser_private::readDeclaredSystem(text);
    if (declared.recipe.empty()) {
        // The points are still there to import: the user names their system.
        m_declaredRefusal =
            "The file '" + prjPath + "' declares " + declared.refusal + ", which the import cannot convert.";
        return true;
    }
    m_declaredRecipe = declared.recipe;
    m_declaredName = velm::Transcoder::unicode(declared.name);
    return true;
}

std::wstring ArcinfoConnection::contents()
{
    std::wstring text = GisConnection::contents();
    if (const std::string refusal = declaredRefusal(); !refusal.empty())
        text += L"\n" + velm::Transcoder::unicode(refusal) +
                QCoreApplication::translate("GisConnection",
                                            " Choose the coordinate system of its points on the next page.")
                    .toStdWString();
    return text;
}

// close() leaves the declared texts in place, so isOpen() decides whether they still count.
std::string ArcinfoConnection::declaredRecipe(std::wstring& name)
{
    name = isOpen() ? m_declaredName : std::wstring();
    return isOpen() ? m_declaredRecipe : std::string();
}

std::vector<std::wstring> ArcinfoConnection::columnNames()
{
    std::vector<std::wstring> names;
    for (const meatparser::ColumnInfo& column : m_attributes->m_columns)
        names.push_back(column.name);
    return names;
}

void ArcinfoConnection::setPositionColumns(const std::string& coordinateRecipe,
                                           const std::pair<std::wstring, std::wstring>&)
{
    m_geometry->setProperty(meatparser::PropertyRecipe, coordinateRecipe);
}

void ArcinfoConnection::setIconRules(const std::vector<ImportStyle>& styles, const std::wstring& iconColumn)
{
    GisConnection::setIconRules(styles, iconColumn);
    // Looked up once here, so that iconStyle() need not search the column names for each record.
    m_iconColumn = m_attributes->columnIndex(iconColumn);
}

std::vector<ImportStyle> ArcinfoConnection::iconStyles(const std::wstring& column, int max, bool& complete)
{
    // Asks for one value more than max: with max 20, a 21st value shows that the list does not end
    // there.
    return proposeIconStyles(distinctValues(column, max + 1), max, complete);
}

const ImportStyle* ArcinfoConnection::iconStyle()
{
    if (m_iconRules.empty())
        return nullptr;
    const std::vector<std::wstring>& record = m_attributes->m_values;
    // Covers a column that was not found (-1) and a record too short to hold it; both give no
    // rule.
    if (m_iconColumn < 0 || m_iconColumn >= static_cast<int>(record.size()))
        return nullptr;
    return ruleOf(record[m_iconColumn]);
}

int ArcinfoConnection::attributeColumn(const std::wstring& column)
{
    return m_attributes->columnIndex(column);
}

MapinfoConnection::MapinfoConnection(const std::string& driverName, const std::wstring& caption)
    : GisConnection(driverName, caption, meatparser::createParser(meatparser::ParserMif),
                    meatparser::createParser(meatparser::ParserMid))
{
}

bool MapinfoConnection::open(const std::wstring& openConfig)
{
    if (!GisConnection::open(openConfig))
        return false;
    // The geometry file's header describes the attribute file, so the base class must have opened
    // it first. Its count walks the geometry alone, so separator and code page are set before an
    // attribute record is read.
    const auto delimiter = m_geometry->m_header.find(L"DELIMITER");
    if (delimiter != m_geometry->m_header.end() && !delimiter->second.empty())
        m_attributes->setProperty(meatparser::PropertySeparator,
                                  std::string(1, static_cast<char>(delimiter->second.front())));
    const auto charset = m_geometry->m_header.find(L"CHARSET");
    if (charset != m_geometry->m_header.end() &&
        !m_attributes->setProperty(meatparser::PropertyCodePage, velm::Transcoder::codepage(charset->second))) {
        // The message is saved across close() and put back, so that lastError() can still name the
        // reason whatever close() does to the parser.
        const std::string error = m_attributes->m_error;
        close();
        m_attributes->m_error = error;
        return false;
    }
    return true;
}

std::vector<std::wstring> MapinfoConnection::columnNames()
{
    std::vector<std::wstring> names;
    for (const meatparser::ColumnInfo& column : m_geometry->m_columns)
        names.push_back(column.name);
    return names;
}

std::vector<ImportStyle> MapinfoConnection::iconStyles(const std::wstring&, int max, bool& complete)
{
    std::vector<ImportStyle> styles;
    std::set<std::wstring> names;
    m_geometry->rewind();
    bool further = true;
    // Runs until one style past max: with max 10, an eleventh different symbol ends the walk.
    while (further && static_cast<int>(styles.size()) <= max) {
        further = m_geometry->next();
        if (!m_geometry->m_error.empty())
            break;
        const auto image = m_geometry->m_attributes.find(meatparser::AttributeImage);
        // insert() reports false for a symbol seen before, so repeats are passed over and the
        // styles keep the order of first appearance.
        if (!isIcon() || image == m_geometry->m_attributes.end() || image->second.empty() ||
            !names.insert(image->second).second)
            continue;
        // Numbers the styles from 1: the first symbol gets 1, the second 2.
        ImportStyle style(ImportStyle::ObjectIcon, image->second, static_cast<std::uint16_t>(styles.size() + 1));
        style.set(ImportStyle::ParamFileOriginal, image->second);
        styles.push_back(std::move(style));
    }
    m_geometry->m_error.clear();
    m_geometry->rewind();
    complete = !further;
    return styles;
}

const ImportStyle* MapinfoConnection::iconStyle()
{
    // The parser may hold a line or an area, which takes no rule.
    if (m_iconRules.empty() || !isIcon())
        return nullptr;
    const auto image = m_geometry->m_attributes.find(meatparser::AttributeImage);
    return image == m_geometry->m_attributes.end() ? nullptr : ruleOf(image->second);
}

int MapinfoConnection::attributeColumn(const std::wstring& column)
{
    return m_geometry->columnIndex(column);
}

std::vector<std::string> GisDriver::driverNames()
{
    return {kArcinfo, kMapinfo};
}

import::ImportDataConnection* GisDriver::createConnection(const std::string& driverName)
{
    // The caller owns the new connection and gives it back through releaseConnection(); an unknown
    // name yields null.
    if (driverName == kArcinfo)
        return new ArcinfoConnection(driverName, driverCaption(driverName));
    if (driverName == kMapinfo)
        return new MapinfoConnection(driverName, driverCaption(driverName));
    return nullptr;
}

void GisDriver::releaseConnection(import::ImportDataConnection* connection)
{
    // The connection's destructor is virtual, so deleting through the base pointer also frees both
    // parsers.
    delete connection;
}

std::wstring GisDriver::driverCaption(const std::string& driverName)
{
    if (driverName == kArcinfo)
        return tr("GisDriver", "ArcInfo Driver [SHP/DBF/SHX]");
    if (driverName == kMapinfo)
        return tr("GisDriver", "MapInfo Driver [MIF/MID]");
    return tr("GisDriver", "Unknown connection identifier");
}

} // namespace digger
