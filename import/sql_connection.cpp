/*
 * Reads one database table through a Qt SQL driver, hands it to the import record by record, and
 * works out which installed drivers can be offered. The Qt connection is kept by name, not as an
 * object, and its handle is looked up again where it is needed. Work runs from open, which also
 * fixes the table, to columnNames, then to setPositionColumns and setIconRules, which turn column
 * names into indices, and on to nextRecord, after which position, values and iconStyle read the
 * current row. SqlDriver creates and deletes the connections and gives them one shared convertor.
 */
#include "import/sql_connection.h"

#include "import/digger_convertor.h"
#include "import/gather_dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QVariant>

#include <atomic>

namespace digger {

namespace {

const std::wstring kEmpty;

QString tr(const char* text)
{
    return QCoreApplication::translate("SqlConnection", text);
}

// A connection name no other live connection of the process has.
QString uniqueConnectionName(const std::string& qtDriver)
{
    static std::atomic<unsigned> counter{0};
    // The counter is masked to 24 bits and can come round again, so a name still registered is
    // passed over. With the counter at 10, QSQLITE gives "VELM::QSQLITE::000a".
    for (;;) {
        const QString name = QStringLiteral("VELM::%1::%2")
                                 .arg(QString::fromStdString(qtDriver))
                                 .arg(counter.fetch_add(1) & 0xFFFFFFu, 4, 16, QLatin1Char('0'));
        if (!QSqlDatabase::contains(name))
            return name;
    }
}

} // namespace

// Empty parts are kept because a field is known by its position: "a.db,,,,,roads" gives six fields
// with the table at index 5. An empty configuration gives one empty field.
QStringList configurationFields(const QString& configuration)
{
    return configuration.split(QLatin1Char(','), Qt::KeepEmptyParts);
}

// The part before the hyphen is the Qt driver: "QODBC-XLS" becomes "QODBC", while "QSQLITE" is
// kept whole because substr reads npos as up to the end. The Qt connection is registered here but
// not opened.
SqlConnection::SqlConnection(const std::string& driverName, const std::wstring& caption, DiggerConvertor* convertor)
    : m_driverName(driverName), m_caption(caption), m_convertor(convertor),
      m_qtDriverName(driverName.substr(0, driverName.find('-')))
{
    m_connectionName = uniqueConnectionName(m_qtDriverName);
    QSqlDatabase::addDatabase(QString::fromStdString(m_qtDriverName), m_connectionName);
}

// Qt wants no query or handle left on a connection when it is removed. The query is dropped first,
// and the handle used in close ends with that call.
SqlConnection::~SqlConnection()
{
    close();
    m_query.reset();
    QSqlDatabase::removeDatabase(m_connectionName);
}

// A driver name without a hyphen is configured in GatherSql, one with a hyphen in GatherOdbc,
// which picks a file. Cancelling either dialog returns openConfig unchanged.
std::wstring SqlConnection::gatherInformation(const std::wstring& openConfig)
{
    const QString current = QString::fromStdWString(openConfig);
    const QString qtDriver = QString::fromStdString(m_qtDriverName);
    if (m_driverName.find('-') == std::string::npos) {
        GatherSql dialog(dialogParent());
        dialog.setDriver(qtDriver, QString::fromStdWString(m_caption));
        if (!current.isEmpty())
            dialog.setValue(current);
        return dialog.exec() == QDialog::Accepted ? dialog.value().toStdWString() : openConfig;
    }
    // The folder of the file named in the configuration, else the current folder.
    QString folder;
    const QStringList fields = configurationFields(current);
    const QString database = fields.size() == 6 ? fields.front() : current;
    // The file stands between ";Dbq=" and the next semicolon. In "Driver=X;Dbq=C:/data/a.xls;" the
    // match is at 8, the path starts five characters on at 13, and the folder becomes "C:/data".
    // Without a closing semicolon the folder stays empty and the current one is used.
    const int dbq = database.indexOf(QStringLiteral(";Dbq="), 1);
    if (dbq > 0) {
        const int end = database.indexOf(QLatin1Char(';'), dbq + 5);
        if (end > dbq)
            folder = QFileInfo(database.mid(dbq + 5, end - dbq - 5)).path();
    }
    if (folder.isEmpty())
        folder = QDir::currentPath();
    const QString extension = QString::fromStdString(m_driverName.substr(m_driverName.find('-') + 1)).toLower();
    GatherOdbc dialog(dialogParent(), folder, QString::fromStdWString(m_caption) + " (*." + extension + ")", qtDriver);
    if (!current.isEmpty())
        dialog.setValue(current);
    return dialog.exec() == QDialog::Accepted ? dialog.value().toStdWString() : openConfig;
}

// Port and password, fields 3 and 4, are left out of the text. "a.db,,,,,roads" becomes "Database:
// a.db;Table: roads" when the labels are untranslated.
std::wstring SqlConnection::describe(const std::wstring& openConfig)
{
    const QStringList fields = configurationFields(QString::fromStdWString(openConfig));
    const auto field = [&fields](int i) { return i < fields.size() ? fields[i] : QString(); };
    QString text;
    const std::pair<const char*, int> parts[] = {{"Database:", 0}, {"User Name:", 1}, {"Host Name:", 2}, {"Table:", 5}};
    for (const auto& [label, index] : parts)
        if (!field(index).isEmpty())
            text += tr(label) + " " + field(index) + ";";
    // A database field that ends in its own semicolon would otherwise show two in a row. The chop
    // after this drops the final separator and does nothing to an empty text.
    text.replace(QStringLiteral(";;"), QStringLiteral(";"));
    text.chop(1);
    if (text.size() > 60)
        text.replace(QStringLiteral(";"), QStringLiteral(";\n"));
    return text.toStdWString();
}

bool SqlConnection::open(const std::wstring& openConfig)
{
    // The false keeps Qt from opening the connection as a side effect of looking it up.
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (db.isOpen())
        db.close();
    close();
    const QStringList fields = configurationFields(QString::fromStdWString(openConfig));
    const auto field = [&fields](int i) { return i < fields.size() ? fields[i] : QString(); };
    // Qt uses these settings when the connection opens, so they have to be in place before
    // db.open(). Fields past the end of a short configuration read as empty.
    db.setDatabaseName(field(0));
    if (!field(1).isEmpty())
        db.setUserName(field(1));
    if (!field(2).isEmpty())
        db.setHostName(field(2));
    if (!field(3).isEmpty())
        db.setPort(field(3).toInt());
    if (!field(4).isEmpty())
        db.setPassword(field(4));
    m_table = field(5);
    return db.open();
}

void SqlConnection::close()
{
    m_query.reset();
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (db.isOpen())
        db.close();
}

bool SqlConnection::isOpen()
{
    return QSqlDatabase::database(m_connectionName, false).isOpen();
}

std::string SqlConnection::lastError()
{
    const QSqlError error = QSqlDatabase::database(m_connectionName, false).lastError();
    return (tr("Error msg from driver") + ":\n" + error.driverText() + "\n\n" + tr("Error msg from database") + ":\n" +
            error.databaseText())
        .toStdString();
}

// Also sizes m_values to match. Run it after open and before setPositionColumns and setIconRules,
// which search the names stored here; the indices they keep rely on "select *" giving the columns
// in this same order.
std::vector<std::wstring> SqlConnection::columnNames()
{
    m_columnNames.clear();
    const QSqlRecord record = QSqlDatabase::database(m_connectionName, false).record(m_table);
    for (int i = 0; i < record.count(); ++i)
        m_columnNames.push_back(record.fieldName(i).toStdWString());
    m_values.assign(m_columnNames.size(), std::wstring());
    return m_columnNames;
}

// In brackets, "a]b" becomes "[a]]b]", so the name cannot end its own quoting. The other form
// leaves the quoting to the Qt driver's rules.
QString SqlConnection::quoted(const QString& name, bool brackets) const
{
    if (brackets)
        return "[" + QString(name).replace(QStringLiteral("]"), QStringLiteral("]]")) + "]";
    const QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.driver())
        return name;
    return db.driver()->escapeIdentifier(name, QSqlDriver::TableName);
}

QString SqlConnection::countStatement(bool brackets) const
{
    return "select count(*)from " + quoted(m_table, brackets);
}

QString SqlConnection::recordsStatement(bool brackets) const
{
    return "select * from " + quoted(m_table, brackets);
}

// Grouping by the selected column makes the database return a value once, however many records
// hold it.
QString SqlConnection::valuesStatement(const QString& column, bool brackets) const
{
    const QString name = quoted(column, brackets);
    return "select " + name + " from " + quoted(m_table, brackets) + " group by " + name;
}

// Each form gets a fresh query, so nothing of a refused statement is carried into the second try.
// The caller owns the result.
std::unique_ptr<QSqlQuery> SqlConnection::run(const QString& plain, const QString& bracketed) const
{
    const QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    for (const QString& statement : {plain, bracketed}) {
        auto query = std::make_unique<QSqlQuery>(db);
        // Has to be set before exec to take effect. Rows can then be read once from first to last,
        // which spares Qt from caching the whole table.
        query->setForwardOnly(true);
        if (query->exec(statement) && query->isActive())
            return query;
    }
    return nullptr;
}

// A failed statement gives 0 as well, so the result does not tell an empty table from an
// unreadable one.
int SqlConnection::recordCount()
{
    const auto query = run(countStatement(false), countStatement(true));
    if (!query || !query->next())
        return 0;
    return query->value(0).toInt();
}

std::set<std::wstring> SqlConnection::distinctValues(const std::wstring& column, int limit)
{
    std::set<std::wstring> found;
    const QString name = QString::fromStdWString(column);
    const auto query = run(valuesStatement(name, false), valuesStatement(name, true));
    if (!query || !query->isSelect())
        return found;
    // The size is tested before next, so no row is fetched once the limit is reached. Empty and
    // null values are skipped and do not count towards it.
    while (static_cast<int>(found.size()) < limit && query->next()) {
        const QString value = query->value(0).toString();
        if (!value.isEmpty())
            found.insert(value.toStdWString());
    }
    return found;
}

std::vector<ImportStyle> SqlConnection::iconStyles(const std::wstring& column, int max, bool& complete)
{
    std::vector<ImportStyle> styles;
    complete = true;
    const QString name = QString::fromStdWString(column);
    const auto query = run(valuesStatement(name, false), valuesStatement(name, true));
    if (!query || !query->isSelect())
        return styles;
    std::uint16_t model = 0;
    while (query->next()) {
        const QString value = query->value(0).toString();
        if (value.isEmpty())
            continue;
        // Tested only once another non-empty value has turned up. With max 2, the values a, b
        // leave complete true, while a, b, c return two styles and set it to false. A failed query
        // returns no styles with complete still true.
        if (static_cast<int>(styles.size()) >= max) {
            complete = false;
            break;
        }
        // Models are numbered from 1 in the order the values arrive. The value "pub" gets the file
        // name "style_pub.png".
        ImportStyle style(ImportStyle::ObjectIcon, value.toStdWString(), ++model);
        style.set(ImportStyle::ParamFileOriginal, L"style_" + value.toStdWString() + L".png");
        styles.push_back(std::move(style));
    }
    return styles;
}

namespace {

// A missing name gives the size of the list, one past the last index, which currentValue reads as
// an empty text.
int indexOf(const std::vector<std::wstring>& names, const std::wstring& name)
{
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return static_cast<int>(i);
    return static_cast<int>(names.size());
}

} // namespace

void SqlConnection::setPositionColumns(const std::string& coordinateRecipe,
                                       const std::pair<std::wstring, std::wstring>& columns)
{
    if (m_convertor)
        m_convertor->m_coordinateRecipe = coordinateRecipe;
    m_firstColumn = indexOf(m_columnNames, columns.first);
    // -1 means the position lies in the first column alone. It must stay distinct from a name that
    // is not found, for which position refuses the record.
    m_secondColumn = columns.second.empty() ? -1 : indexOf(m_columnNames, columns.second);
}

// Styles that share a distinctStyle collapse to the last one. Clearing the map invalidates
// pointers handed out earlier by iconStyle.
void SqlConnection::setIconRules(const std::vector<ImportStyle>& styles, const std::wstring& iconColumn)
{
    m_iconColumn = indexOf(m_columnNames, iconColumn);
    m_iconRules.clear();
    for (const ImportStyle& style : styles)
        m_iconRules[QString::fromStdWString(style.distinctStyle())] = style;
}

// The first call runs the statement and later calls step through the same query. After the last
// record it keeps returning false until close drops the query, and then reading starts again from
// the top.
bool SqlConnection::nextRecord()
{
    if (!m_query) {
        m_query = run(recordsStatement(false), recordsStatement(true));
        if (!m_query)
            return false;
    }
    return m_query->next();
}

QString SqlConnection::currentValue(int column) const
{
    if (!m_query || column < 0 || column >= m_query->record().count())
        return QString();
    return m_query->value(column).toString();
}

// The record is refused when a chosen column is empty, before the convertor is asked. Otherwise
// the convertor's answer decides.
bool SqlConnection::position(TmPoint<int>& out)
{
    if (!m_convertor)
        return false;
    const QString first = currentValue(m_firstColumn);
    if (first.isEmpty())
        return false;
    QString second;
    if (m_secondColumn != -1) {
        second = currentValue(m_secondColumn);
        if (second.isEmpty())
            return false;
    }
    return m_convertor->convert(first.toStdWString(), second.toStdWString(), out);
}

// The reference is to a member that the next call overwrites, so copy what must outlast the
// current record.
const std::vector<std::wstring>& SqlConnection::values()
{
    if (m_columnNames.empty())
        columnNames();
    for (std::size_t i = 0; i < m_values.size(); ++i)
        m_values[i] = currentValue(static_cast<int>(i)).toStdWString();
    return m_values;
}

// Matches the current value exactly against the keys set by setIconRules; null means that no rule
// fits. The pointer belongs to this connection.
const ImportStyle* SqlConnection::iconStyle()
{
    const auto found = m_iconRules.find(currentValue(m_iconColumn));
    return found == m_iconRules.end() ? nullptr : &found->second;
}

SqlDriver::SqlDriver(DiggerConvertor* convertor) : m_convertor(convertor)
{
    m_captions = {
        {"QDB2", QT_TRANSLATE_NOOP("SqlDriver", "IBM DB2, v7.1 and higher")},
        {"QIBASE", QT_TRANSLATE_NOOP("SqlDriver", "Borland InterBase Driver")},
        {"QMYSQL", QT_TRANSLATE_NOOP("SqlDriver", "MySQL Driver")},
        {"QOCI", QT_TRANSLATE_NOOP("SqlDriver", "Oracle Call Interface Driver")},
        {"QODBC", QT_TRANSLATE_NOOP("SqlDriver", "ODBC (Open Database Connectivity)")},
        {"QODBC-MDB", QT_TRANSLATE_NOOP("SqlDriver", "Microsoft Access Driver [MDB]")},
        {"QODBC-XLS", QT_TRANSLATE_NOOP("SqlDriver", "Microsoft Excel Driver [XLS]")},
        {"QPSQL", QT_TRANSLATE_NOOP("SqlDriver", "PostgreSQL v6.x & v7.x")},
        {"QSQLITE", QT_TRANSLATE_NOOP("SqlDriver", "SQLite version 3 or above")},
        {"QTDS", QT_TRANSLATE_NOOP("SqlDriver", "Sybase Adaptive Server")},
    };
}

std::vector<std::string> SqlDriver::driverNames()
{
    return driverNames(QSqlDatabase::drivers());
}

std::vector<std::string> SqlDriver::driverNames(const QStringList& installed)
{
    std::vector<std::string> names;
    for (const QString& driver : installed) {
        const std::string name = driver.toStdString();
        if (!m_captions.count(name))
            continue;
        names.push_back(name);
        // One Qt driver stands behind three choices. Installed QSQLITE and QODBC give QSQLITE,
        // QODBC, QODBC-MDB and QODBC-XLS; a driver without a caption is left out.
        if (name == "QODBC") {
            names.push_back("QODBC-MDB");
            names.push_back("QODBC-XLS");
        }
    }
    return names;
}

import::ImportDataConnection* SqlDriver::createConnection(const std::string& driverName)
{
    // The caller holds the connection until it passes it to releaseConnection, which deletes it.
    return new SqlConnection(driverName, driverCaption(driverName), m_convertor);
}

void SqlDriver::releaseConnection(import::ImportDataConnection* connection)
{
    // setPositionColumns writes its recipe into the shared convertor, so the convertor is reset
    // when a connection is given back.
    if (m_convertor)
        m_convertor->reset();
    delete connection;
}

std::wstring SqlDriver::driverCaption(const std::string& driverName)
{
    const auto found = m_captions.find(driverName);
    if (found == m_captions.end())
        return std::wstring();
    return QCoreApplication::translate("SqlDriver", found->second).toStdWString();
}

} // namespace digger
