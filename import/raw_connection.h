#pragma once

// The file-table sources: one comma-separated UTF-8 text or one dBASE table, whose records are
// placed from columns the user chose (two coordinates or one postcode) through the import's
// convertor. The open configuration is the file's path.

#include "import/import_data_connection.h"
#include "import/import_data_driver.h"
#include "import/meat_parser.h"

#include <map>
#include <memory>

namespace digger {

class DiggerConvertor;

// One proposed icon rule per value, in ascending order, at most max of them: model index i
// (from 1) and the picture "style_" + value + ".png"; complete tells whether every value got one.
std::vector<ImportStyle> proposeIconStyles(const std::set<std::wstring>& values, int max, bool& complete);

class RawConnection : public import::ImportDataConnection {
public:
    ~RawConnection() override;

    std::string driverName() override { return m_driverName; }
    std::wstring gatherInformation(const std::wstring& openConfig) override;
    std::wstring describe(const std::wstring& openConfig) override;
    bool open(const std::wstring& openConfig) override;
    void close() override;
    bool isOpen() override { return m_opened; }
    std::string lastError() override;
    std::string warning() override { return m_parser->m_warning; }
    std::vector<std::vector<std::wstring>> firstRecords(int count) override;
    std::vector<std::wstring> columnNames() override;
    int firstRow() override;
    void setFirstRow(int choice) override;
    std::string textEncoding() override;
    void setCodePage(const std::string& codePage) override;
    int recordCount() override { return m_recordCount; }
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

    virtual const char* fileExtension() const = 0;
    // The parser, for a source that sets its properties (the separator of a text table).
    meatparser::MeatParser& parser() { return *m_parser; }

protected:
    RawConnection(const std::string& driverName, const std::wstring& caption, DiggerConvertor* convertor,
                  std::unique_ptr<meatparser::MeatParser> parser);

private:
    // The value of the current record in a column; empty for -1 or a short record.
    const std::wstring& value(int column) const;

    std::string m_driverName;
    std::wstring m_caption;
    std::unique_ptr<meatparser::MeatParser> m_parser;
    std::map<std::wstring, ImportStyle> m_iconRules;
    int m_firstColumn = -1;
    int m_secondColumn = -1;
    int m_iconColumn = -1;
    int m_recordCount = -1;
    bool m_more = false;
    bool m_opened = false;
    DiggerConvertor* m_convertor;
    std::string m_walkError;
};

class CsvConnection : public RawConnection {
public:
    CsvConnection(const std::string& driverName, const std::wstring& caption, DiggerConvertor* convertor);
    const char* fileExtension() const override { return ".csv"; }
};

class DbfConnection : public RawConnection {
public:
    DbfConnection(const std::string& driverName, const std::wstring& caption, DiggerConvertor* convertor);
    const char* fileExtension() const override { return ".dbf"; }
};

class RawDriver : public import::ImportDataDriver {
public:
    static constexpr const char* kCsv = "VELMCSV_DRIVER";
    static constexpr const char* kDbf = "VELMDBF_DRIVER";

    explicit RawDriver(DiggerConvertor* convertor);

    std::vector<std::string> driverNames() override;
    import::ImportDataConnection* createConnection(const std::string& driverName) override;
    void releaseConnection(import::ImportDataConnection* connection) override;
    std::wstring driverCaption(const std::string& driverName) override;

private:
    DiggerConvertor* m_convertor;
};

} // namespace digger
