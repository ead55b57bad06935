#pragma once

// One data set that the user imported as a map layer: where it came from (data source driver,
// open configuration, coordinate recipe), what it is called, what its columns mean and how its
// objects are drawn. Stored as "digger_config.xml" in the data set's folder. A plain value; the
// special members are the compiler's.

#include "atlas/id_map_generator.h"
#include "atlas/import_style.h"
#include "common/rovenna_export.h"
#include "common/filedriver/file_path.h"

#include <cstdint>
#include <string>
#include <vector>

namespace beacon {
class XPathNode;
}

// One source column of an imported data set.
struct ImportColumn {
    enum Meaning : std::uint32_t { MeaningPostcode = 0x01, MeaningX = 0x02, MeaningY = 0x04, MeaningIcon = 0x10 };

    std::wstring name;
    std::wstring displayName;
    std::uint32_t meaning = 0;
    bool storedInTable = false; // written into the data set's table
    bool visibleOnMap = false;  // shown for the object on the map
    std::int32_t originalColumn = 0;

    bool operator==(const ImportColumn& other) const = default;
};

class ROVENNA_EXPORT ImportConfig {
public:
    ImportConfig();

    bool operator==(const ImportConfig& other) const = default;

    // The values of a new configuration; the default style keeps its scale range.
    void clear();
    // The default style becomes the placeholder icon with its scale range kept; no styled icons.
    void clearStyles();
    // Names the copies of the icon pictures among the data set's files: "pin [default].png" for
    // the default style, "pin [style shop].png" for the value shop.
    void processStyles();
    // Reads the file; a missing or unreadable file, or one without an import, leaves the
    // configuration as clear makes it.
    void load(const filedriver::FilePath& path);
    // Writes the file, replacing an older one only once the new one is complete: false, with the
    // older file kept, when it could not be written. The password of a database connection is
    // never written (see withoutPassword).
    bool save(const filedriver::FilePath& path) const;

    // The placeholder picture of a default style without a chosen picture: "select_image".
    static std::wstring defaultImage();
    // The open configuration as it may be stored: for a database source (six comma-separated
    // fields: database, user, host, port, password, table) the password field is emptied, and so
    // is any "Pwd=" or "Password=" value in the connection text of the first field. File sources
    // (driver names beginning "VELM") name a path and are kept as they are.
    static std::wstring withoutPassword(const std::string& driver, const std::wstring& openConfig);

    IdMapGenerator::SheetPurpose m_purpose;
    std::int32_t m_version;
    std::wstring m_id;
    std::wstring m_name;
    std::string m_driver;
    std::wstring m_openConfig;
    std::string m_coordinateRecipe;
    bool m_packed;
    // Whether the first row of a delimited text holds the column names (FirstRowNames) or a
    // record (FirstRowData); FirstRowGuessed leaves it to the data.
    enum FirstRow { FirstRowGuessed = 0, FirstRowNames = 1, FirstRowData = 2 };
    FirstRow m_firstRow;
    // The 8-bit code page (an iconv name) of a delimited text that is not UTF-8; empty for the
    // default, Windows-1252.
    std::string m_codePage;
    ImportStyle m_defaultStyle;
    std::vector<ImportStyle> m_styles;
    std::vector<ImportColumn> m_columns;

private:
    static std::wstring _get(const beacon::XPathNode& node, const wchar_t* name);
    static beacon::XPathNode _add(beacon::XPathNode& node, const wchar_t* name, const std::wstring& text);
};
