#pragma once

// Tables of databases reached through Qt's SQL drivers: servers, SQLite files, ODBC sources, and
// through ODBC workbooks and Access files ("QODBC-XLS", "QODBC-MDB"). Records are placed from
// columns the user chose, like the file tables. The open configuration is six comma-separated
// fields: database, user, host, port, password, table.
//
// Table and column names reach the database quoted as identifiers, so a name from a stored
// configuration can never change what a statement does; a name the database refuses in that form
// is tried again in square brackets (with "]" doubled), as workbooks name their sheets.

#include "import/import_data_connection.h"
#include "import/import_data_driver.h"

#include <QSqlQuery>
#include <QString>

#include <map>
#include <memory>

namespace digger {

class DiggerConvertor;

class SqlConnection : public import::ImportDataConnection {
public:
    SqlConnection(const std::string& driverName, const std::wstring& caption, DiggerConvertor* convertor);
    ~SqlConnection() override;

    std::string driverName() override { return m_driverName; }
    std::wstring gatherInformation(const std::wstring& openConfig) override;
    std::wstring describe(const std::wstring& openConfig) override;
    bool open(const std::wstring& openConfig) override;
    void close() override;
    bool isOpen() override;
    std::string lastError() override;
    std::vector<std::wstring> columnNames() override;
    int recordCount() override;
    std::set<std::wstring> distinctValues(const std::wstring& column, int limit) override;
    int coordinateKind() override { return 1; }
    void setPositionColumns(const std::string& coordinateRecipe,
                            const std::pair<std::wstring, std::wstring>& columns) override;
    int iconStyleKind() override { return 1; }
    void setIconRules(const std::vector<ImportStyle>& styles, const std::wstring& iconColumn) override;
    std::vector<ImportStyle> iconStyles(const std::wstring& column, int max, bool& complete) override;
    bool nextRecord() override;
    bool position(TmPoint<int>& out) override;
    const std::vector<std::wstring>& values() override;
    const ImportStyle* iconStyle() override;

    const QString& connectionName() const { return m_connectionName; }
    // The statement of a purpose in both forms, for the names as given.
    QString countStatement(bool brackets) const;
    QString recordsStatement(bool brackets) const;
    QString valuesStatement(const QString& column, bool brackets) const;

private:
    // The query of the statement, the bracketed form when the plain one is refused; null when
    // neither runs.
    std::unique_ptr<QSqlQuery> run(const QString& plain, const QString& bracketed) const;
    QString quoted(const QString& name, bool brackets) const;
    QString currentValue(int column) const;

    std::string m_driverName;
    std::wstring m_caption;
    DiggerConvertor* m_convertor;
    std::string m_qtDriverName;
    std::map<QString, ImportStyle> m_iconRules;
    std::vector<std::wstring> m_values;
    std::vector<std::wstring> m_columnNames;
    std::unique_ptr<QSqlQuery> m_query;
    QString m_table;
    int m_firstColumn = -1;
    int m_secondColumn = -1;
    int m_iconColumn = -1;
    QString m_connectionName;
};

class SqlDriver : public import::ImportDataDriver {
public:
    explicit SqlDriver(DiggerConvertor* convertor);

    std::vector<std::string> driverNames() override;
    import::ImportDataConnection* createConnection(const std::string& driverName) override;
    void releaseConnection(import::ImportDataConnection* connection) override;
    std::wstring driverCaption(const std::string& driverName) override;

    // driverNames for a given list of installed Qt drivers.
    std::vector<std::string> driverNames(const QStringList& installed);

private:
    DiggerConvertor* m_convertor;
    std::map<std::string, const char*> m_captions;
};

// Splits an open configuration at every comma, empty fields kept.
QStringList configurationFields(const QString& configuration);

} // namespace digger
