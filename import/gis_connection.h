#pragma once

// The GIS sources: the point objects of a layer that comes as two files read in step, a shapefile
// with its dBASE table or a MapInfo interchange file with its attribute file. Only records whose
// geometry is a point are delivered; lines, areas and texts are read past. The open configuration
// is the path both files share, without extension.

#include "import/import_data_connection.h"
#include "import/import_data_driver.h"
#include "import/meat_parser.h"

#include <map>
#include <memory>

namespace digger {

class GisConnection : public import::ImportDataConnection {
public:
    ~GisConnection() override;

    std::string driverName() override { return m_driverName; }
    std::wstring gatherInformation(const std::wstring& openConfig) override;
    std::wstring describe(const std::wstring& openConfig) override;
    bool open(const std::wstring& openConfig) override;
    void close() override;
    bool isOpen() override { return m_opened; }
    std::string lastError() override;
    std::string warning() override { return m_attributes->m_warning; }
    // The number of points (a multipoint record gives one for each of its points).
    int recordCount() override;
    std::set<std::wstring> distinctValues(const std::wstring& column, int limit) override;
    void setIconRules(const std::vector<ImportStyle>& styles, const std::wstring& iconColumn) override;
    bool nextRecord() override;
    // The point delivered; false for a record without one.
    bool position(TmPoint<int>& out) override;
    const std::vector<std::wstring>& values() override;
    // The number of point objects, and of the lines, areas and texts that are not imported.
    std::wstring contents() override;

    virtual const char* fileExtension() const = 0;
    virtual const char* attributeFileExtension() const = 0;

protected:
    GisConnection(const std::string& driverName, const std::wstring& caption,
                  std::unique_ptr<meatparser::MeatParser> geometry, std::unique_ptr<meatparser::MeatParser> attributes);
    bool isIcon() const;
    // The index of the column in the attribute records; -1 when there is none.
    virtual int attributeColumn(const std::wstring& column) = 0;
    // The rule stored under the value, null when there is none.
    const ImportStyle* ruleOf(const std::wstring& value) const;
    // Reads the next record of both files; false at the end or when a file failed.
    bool readBoth();
    // The points of the current record: each point of a multipoint is an entity of its own.
    int pointCount() const;

    std::unique_ptr<meatparser::MeatParser> m_geometry;
    std::unique_ptr<meatparser::MeatParser> m_attributes;
    std::map<std::wstring, ImportStyle> m_iconRules;
    // Why the open source is refused after both files opened; empty when it is not.
    std::string m_walkError;

private:
    std::string m_driverName;
    std::wstring m_caption;
    bool m_opened = false;
    bool m_iconsRemain = false;
    int m_iconCount = -1;
    int m_record = 0;
    // The point of the current record that was delivered, and whether a record was delivered.
    int m_point = 0;
    bool m_delivered = false;
    // The records that are not points (lines, areas, texts), counted with the points.
    int m_otherCount = 0;
};

class ArcinfoConnection : public GisConnection {
public:
    ArcinfoConnection(const std::string& driverName, const std::wstring& caption);

    // Also reads the coordinate system of the ".prj" file beside the shapefile; one the import
    // cannot convert is named with the reason, and the user chooses the system instead.
    bool open(const std::wstring& openConfig) override;
    std::string declaredRecipe(std::wstring& name) override;
    std::string declaredRefusal() override { return isOpen() ? m_declaredRefusal : std::string(); }
    // The layer's contents, and the coordinate system the ".prj" declares where it is not taken.
    std::wstring contents() override;
    const char* fileExtension() const override { return ".shp"; }
    const char* attributeFileExtension() const override { return ".dbf"; }
    std::vector<std::wstring> columnNames() override;
    int coordinateKind() override { return 2; }
    // The recipe converts every vertex of the shapefile; the columns are not used.
    void setPositionColumns(const std::string& coordinateRecipe,
                            const std::pair<std::wstring, std::wstring>& columns) override;
    int iconStyleKind() override { return 1; }
    void setIconRules(const std::vector<ImportStyle>& styles, const std::wstring& iconColumn) override;
    std::vector<ImportStyle> iconStyles(const std::wstring& column, int max, bool& complete) override;
    const ImportStyle* iconStyle() override;

protected:
    int attributeColumn(const std::wstring& column) override;

private:
    int m_iconColumn = -1;
    std::string m_declaredRecipe;
    std::wstring m_declaredName;
    std::string m_declaredRefusal;
};

class MapinfoConnection : public GisConnection {
public:
    MapinfoConnection(const std::string& driverName, const std::wstring& caption);

    const char* fileExtension() const override { return ".mif"; }
    const char* attributeFileExtension() const override { return ".mid"; }
    bool open(const std::wstring& openConfig) override;
    std::vector<std::wstring> columnNames() override;
    // The file declares its coordinate system.
    int coordinateKind() override { return 0; }
    void setPositionColumns(const std::string&, const std::pair<std::wstring, std::wstring>&) override {}
    int iconStyleKind() override { return 2; }
    // One rule per symbol of the file's points, in the order they first appear.
    std::vector<ImportStyle> iconStyles(const std::wstring& column, int max, bool& complete) override;
    const ImportStyle* iconStyle() override;

protected:
    int attributeColumn(const std::wstring& column) override;
};

class GisDriver : public import::ImportDataDriver {
public:
    static constexpr const char* kArcinfo = "VELMGIS_ARCINFO";
    static constexpr const char* kMapinfo = "VELMGIS_MAPINFO";

    std::vector<std::string> driverNames() override;
    import::ImportDataConnection* createConnection(const std::string& driverName) override;
    void releaseConnection(import::ImportDataConnection* connection) override;
    std::wstring driverCaption(const std::string& driverName) override;
};

} // namespace digger
