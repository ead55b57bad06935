/*
 * Reads import records from one table file through the parser each connection owns, and turns
 * chosen columns into map positions and icons. The position columns and icon rules are set after
 * open, because open and close both drop them. nextRecord then walks the file, and position,
 * values and iconStyle answer for the record it read last. The previews, firstRecords and
 * distinctValues, move the same parser cursor and rewind it, so they belong before the walk.
 * RawDriver makes the connections by driver name and gives them one shared convertor, which it
 * resets when a connection is released.
 */
#include "import/raw_connection.h"

#include "atlas/import_config.h"
#include "common/filedriver/file_path.h"
#include "common/transcoder.h"
#include "import/digger_convertor.h"
#include "import/gather_dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>

namespace digger {

namespace {

// value returns a reference, so its empty answer needs an object that outlives the call.
const std::wstring kEmpty;

std::wstring tr(const char* text)
{
    return QCoreApplication::translate("RawConnection", text).toStdWString();
}

} // namespace

// With values A, B, C and max 2, the result holds A as model 1 and B as model 2, and complete is
// false because 3 > 2.
std::vector<ImportStyle> proposeIconStyles(const std::set<std::wstring>& values, int max, bool& complete)
{
    std::vector<ImportStyle> styles;
    complete = static_cast<int>(values.size()) <= max;
    std::uint16_t model = 0;
    for (const std::wstring& value : values) {
        // Stopping at 0xFFFF keeps the 16-bit model number from wrapping round to 0 at the next
        // increment.
        if (static_cast<int>(styles.size()) >= max || model == 0xFFFF)
            break;
        ImportStyle style(ImportStyle::ObjectIcon, value, ++model);
        style.set(ImportStyle::ParamFileOriginal, L"style_" + value + L".png");
        styles.push_back(std::move(style));
    }
    return styles;
}

RawConnection::RawConnection(const std::string& driverName, const std::wstring& caption, DiggerConvertor* convertor,
                             std::unique_ptr<meatparser::MeatParser> parser)
    : m_driverName(driverName), m_caption(caption), m_parser(std::move(parser)), m_convertor(convertor)
{
}

RawConnection::~RawConnection() = default;

// Asks for a file, starting in the folder of the present one. A cancelled dialog gives back the
// configuration that came in, so a caller cannot tell it from choosing the same file again.
std::wstring RawConnection::gatherInformation(const std::wstring& openConfig)
{
    QString folder = QString::fromStdWString(filedriver::FilePath(openConfig).extractFilePath());
    if (folder.isEmpty())
        folder = QDir::currentPath();
    // Two filters parted by ";;": for a text table the first is the caption followed by "
    // (*.csv)", the second takes any name.
    const QString filter = QString::fromStdWString(m_caption) + " (*" + fileExtension() + ");;" +
                           QCoreApplication::translate("RawConnection", "Any File") + " (*.*)";
    const QString chosen = QFileDialog::getOpenFileName(dialogParent(), QString(), folder, filter);
    return chosen.isEmpty() ? openConfig : chosen.toStdWString();
}

std::wstring RawConnection::describe(const std::wstring& openConfig)
{
    return tr("File") + L": " + filedriver::FilePath(openConfig).extractFileName(false);
}

bool RawConnection::open(const std::wstring& openConfig)
{
    // close comes first, so a failed open leaves no columns, rules or open state of the file
    // before it.
    close();
    m_walkError.clear();
    if (!m_parser->open(openConfig))
        return false;
    const std::string count = m_parser->property(meatparser::PropertyRecordCount);
    m_recordCount = count.empty() ? 0 : std::stoi(count);
    m_opened = true;
    // An empty table starts with nothing more to read, so nextRecord answers false without
    // touching the parser.
    m_more = m_recordCount > 0;
    return true;
}

// Does not clear m_walkError, so the reason a walk failed can still be read from lastError after
// closing.
void RawConnection::close()
{
    m_parser->close();
    m_firstColumn = m_secondColumn = m_iconColumn = -1;
    m_more = m_opened = false;
    m_iconRules.clear();
}

// Answers 0 when the connection is closed or the parser gives neither "names" nor "data"; the
// wizard page hides its check box on 0.
int RawConnection::firstRow()
{
    const std::string row = m_opened ? m_parser->property(meatparser::PropertyFirstRow) : std::string();
    return row == "names" ? ImportConfig::FirstRowNames : row == "data" ? ImportConfig::FirstRowData : 0;
}

void RawConnection::setFirstRow(int choice)
{
    m_parser->setProperty(meatparser::PropertyFirstRow, choice == ImportConfig::FirstRowNames ? "names"
                                                        : choice == ImportConfig::FirstRowData ? "data"
                                                                                               : "guess");
}

std::string RawConnection::textEncoding()
{
    return m_opened ? m_parser->property(meatparser::PropertyCodePage) : std::string();
}

void RawConnection::setCodePage(const std::string& codePage)
{
    m_parser->setProperty(meatparser::PropertyCodePage, codePage);
}

// The walk's error is kept apart from the parser's and comes first, because distinctValues and
// firstRecords clear the parser's error when they finish.
std::string RawConnection::lastError()
{
    return m_walkError.empty() ? m_parser->m_error : m_walkError;
}

std::vector<std::wstring> RawConnection::columnNames()
{
    std::vector<std::wstring> names;
    for (const meatparser::ColumnInfo& column : m_parser->m_columns)
        names.push_back(column.name);
    return names;
}

// Collects up to limit different non-empty values of one column. A read error ends the search
// early and returns what was found so far.
std::set<std::wstring> RawConnection::distinctValues(const std::wstring& column, int limit)
{
    std::set<std::wstring> found;
    const int index = m_parser->columnIndex(column);
    if (!m_opened || index < 0)
        return found;
    m_parser->rewind();
    for (bool further = m_recordCount > 0; further && static_cast<int>(found.size()) < limit;) {
        // next tells whether another record follows, not whether this one was read. The value is
        // therefore taken even when it answers false, or the last record would be lost.
        further = m_parser->next();
        if (!m_parser->m_error.empty())
            break;
        if (index < static_cast<int>(m_parser->m_values.size()) && !m_parser->m_values[index].empty())
            found.insert(m_parser->m_values[index]);
    }
    // An error met while sampling is dropped here, so that it is not taken for a failure of the
    // import's own walk.
    m_parser->m_error.clear();
    m_parser->rewind();
    return found;
}

std::vector<std::vector<std::wstring>> RawConnection::firstRecords(int count)
{
    std::vector<std::vector<std::wstring>> records;
    if (!m_opened)
        return records;
    m_parser->rewind();
    for (int i = 0; i < count && i < m_recordCount && m_parser->next() && m_parser->m_error.empty(); ++i)
        records.push_back(m_parser->m_values);
    m_parser->m_error.clear();
    m_parser->rewind();
    return records;
}

void RawConnection::setPositionColumns(const std::string& coordinateRecipe,
                                       const std::pair<std::wstring, std::wstring>& columns)
{
    // The recipe goes into the convertor shared through the driver, so it holds for whichever
    // connection converts next.
    if (m_convertor)
        m_convertor->m_coordinateRecipe = coordinateRecipe;
    // Both are reset first, so a name that matches no column leaves -1 instead of an index from an
    // earlier choice. If two columns share a name, the later one wins.
    m_firstColumn = m_secondColumn = -1;
    const auto& all = m_parser->m_columns;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].name == columns.first)
            m_firstColumn = static_cast<int>(i);
        if (all[i].name == columns.second)
            m_secondColumn = static_cast<int>(i);
    }
}

// Rules are keyed by the value they stand for; of two rules for the same value the later one
// stays.
void RawConnection::setIconRules(const std::vector<ImportStyle>& styles, const std::wstring& iconColumn)
{
    m_iconRules.clear();
    for (const ImportStyle& style : styles)
        m_iconRules[style.distinctStyle()] = style;
    m_iconColumn = m_parser->columnIndex(iconColumn);
}

std::vector<ImportStyle> RawConnection::iconStyles(const std::wstring& column, int max, bool& complete)
{
    // One value beyond max is asked for, so the proposal can see that some were left out: with max
    // 20, a column of 50 values yields 21 here and complete becomes false.
    return proposeIconStyles(distinctValues(column, max + 1), max, complete);
}

// Reads the next record into the parser. m_more remembers whether another follows, so the call
// that reads the last record still answers true and the one after it answers false.
bool RawConnection::nextRecord()
{
    if (!m_more)
        return false;
    m_more = m_parser->next();
    if (!m_parser->m_error.empty()) {
        // A record that cannot be read ends the walk as a failure, never as its end.
        m_walkError = m_parser->m_error;
        m_more = false;
        return false;
    }
    // Short records are padded with empty texts and long ones cut, so values has one entry for
    // each column.
    m_parser->m_values.resize(m_parser->m_columns.size());
    return true;
}

const std::wstring& RawConnection::value(int column) const
{
    if (column < 0 || column >= static_cast<int>(m_parser->m_values.size()))
        return kEmpty;
    return m_parser->m_values[column];
}

// Places the current record. An empty coordinate text counts as no position and does not reach the
// convertor.
bool RawConnection::position(TmPoint<int>& out)
{
    if (!m_convertor || m_firstColumn < 0)
        return false;
    const std::wstring& first = value(m_firstColumn);
    if (first.empty())
        return false;
    // Without a second column the first text alone carries the position, as a postcode does.
    if (m_secondColumn < 0)
        return m_convertor->convert(first, std::wstring(), out);
    const std::wstring& second = value(m_secondColumn);
    if (second.empty())
        return false;
    return m_convertor->convert(first, second, out);
}

const std::vector<std::wstring>& RawConnection::values()
{
    return m_parser->m_values;
}

// The pointer leads into the rule map and is valid until setIconRules or close changes it. Null
// means that no rule matched.
const ImportStyle* RawConnection::iconStyle()
{
    if (m_iconRules.empty())
        return nullptr;
    // With no icon column the value is empty, which can match only a rule made for the empty text.
    const auto found = m_iconRules.find(value(m_iconColumn));
    return found == m_iconRules.end() ? nullptr : &found->second;
}

CsvConnection::CsvConnection(const std::string& driverName, const std::wstring& caption, DiggerConvertor* convertor)
    : RawConnection(driverName, caption, convertor, meatparser::createParser(meatparser::ParserCsv))
{
}

DbfConnection::DbfConnection(const std::string& driverName, const std::wstring& caption, DiggerConvertor* convertor)
    : RawConnection(driverName, caption, convertor, meatparser::createParser(meatparser::ParserDbf))
{
}

RawDriver::RawDriver(DiggerConvertor* convertor) : m_convertor(convertor) {}

std::vector<std::string> RawDriver::driverNames()
{
    return {kCsv, kDbf};
}

import::ImportDataConnection* RawDriver::createConnection(const std::string& driverName)
{
    if (driverName == kCsv)
        return new CsvConnection(driverName, driverCaption(driverName), m_convertor);
    if (driverName == kDbf)
        return new DbfConnection(driverName, driverCaption(driverName), m_convertor);
    return nullptr;
}

void RawDriver::releaseConnection(import::ImportDataConnection* connection)
{
    if (m_convertor)
        m_convertor->reset();
    delete connection;
}

std::wstring RawDriver::driverCaption(const std::string& driverName)
{
    if (driverName == kCsv)
        return QCoreApplication::translate("RawDriver", "Comma Separated Values Driver [CSV]").toStdWString();
    if (driverName == kDbf)
        return QCoreApplication::translate("RawDriver", "dBase driver [DBF]").toStdWString();
    return QCoreApplication::translate("RawDriver", "Unknown connection identifier").toStdWString();
}

} // namespace digger
