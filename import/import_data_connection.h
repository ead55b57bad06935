#pragma once

// One data source of an import, open or closed, that delivers its records one by one. The engine
// and the wizard never read a file or a database themselves; every source implements this.
//
// A walk: open with the open configuration (its form belongs to the source: a file path, a path
// without extension, or six comma-separated fields of a database), columnNames, then
// setPositionColumns when coordinateKind is not 0 and setIconRules when iconStyleKind is not 0
// and there are rules; nextRecord moves to the first record and on (false: none left), and while
// it answers true position, values and iconStyle describe the current record, in storage that the
// next nextRecord overwrites; close. Opening again starts a new walk from the first record.

#include "atlas/import_style.h"
#include "common/tm_point.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace import {

class ImportDataConnection {
public:
    virtual ~ImportDataConnection() = default;

    // The driver name the connection was made for.
    virtual std::string driverName() = 0;
    // Asks the user, in a modal dialog that starts from openConfig, for a new open
    // configuration; openConfig unchanged when the user cancels.
    virtual std::wstring gatherInformation(const std::wstring& openConfig) = 0;
    // A short text for people naming the data of an open configuration.
    virtual std::wstring describe(const std::wstring& openConfig) = 0;
    // False on failure, with the reason in lastError.
    virtual bool open(const std::wstring& openConfig) = 0;
    virtual void close() = 0;
    virtual bool isOpen() = 0;
    // The reason of the last failure (UTF-8); empty when none.
    virtual std::string lastError() = 0;
    // Whether the open source's first row holds the column names: 0 the source names its columns
    // itself, ImportConfig::FirstRowNames or ImportConfig::FirstRowData for a delimited text.
    virtual int firstRow() { return 0; }
    // What the next open takes the first row for (an ImportConfig::FirstRow); a source that names
    // its columns itself ignores it.
    virtual void setFirstRow(int) {}
    // The encoding the open source's texts are read in: "UTF-8" or the 8-bit code page (an iconv
    // name) taken for a text that is not UTF-8; empty for a source that decodes its texts itself.
    virtual std::string textEncoding() { return {}; }
    // The code page (an iconv name) the next open reads a text in when its bytes are not UTF-8;
    // empty for the default, Windows-1252.
    virtual void setCodePage(const std::string&) {}
    // What the open source holds that the import leaves out (the lines and areas of a GIS
    // layer), for the user choosing it; empty when it leaves nothing out.
    virtual std::wstring contents() { return {}; }
    // What the open source says that its reading did not follow, in words (UTF-8; a ".cpg" file
    // that names no code page); empty when it followed all.
    virtual std::string warning() { return {}; }
    // Up to count records from the first, as they will be read, for the user to check the
    // reading before the run; the next walk starts at the first record again. Empty for a source
    // that shows none.
    virtual std::vector<std::vector<std::wstring>> firstRecords(int) { return {}; }
    // The coordinate recipe that the open source declares for its geometry (a shapefile's ".prj"),
    // with the name it gives the system; empty when it declares none.
    virtual std::string declaredRecipe(std::wstring& name)
    {
        name.clear();
        return {};
    }
    // Why the coordinate system that the open source declares is not taken (UTF-8), naming what it
    // declares; empty when it declares none or one with a recipe.
    virtual std::string declaredRefusal() { return {}; }
    // In column order; a name's index is what the configuration stores as "original_column".
    virtual std::vector<std::wstring> columnNames() = 0;
    // The number of records a walk from the start delivers.
    virtual int recordCount() = 0;
    // The different non-empty values of a column, at most limit of them, from the first record on;
    // asked only outside a walk.
    virtual std::set<std::wstring> distinctValues(const std::wstring& column, int limit) = 0;
    // 0: the source carries positions in a system it declares itself; 1: positions come from
    // columns the user chose (two coordinates or one postcode); 2: the source carries geometry
    // whose coordinate system the user chooses.
    virtual int coordinateKind() = 0;
    // The coordinate recipe and the names of the first locating column (x or postcode) and of the
    // second (y; empty for a postcode).
    virtual void setPositionColumns(const std::string& coordinateRecipe,
                                    const std::pair<std::wstring, std::wstring>& columns) = 0;
    // 1: icons by the values of a column; 2: by the symbols the source gives each record.
    virtual int iconStyleKind() = 0;
    // Each style is found by its value text; iconColumn names the column matched (kind 1 only).
    virtual void setIconRules(const std::vector<ImportStyle>& styles, const std::wstring& iconColumn) = 0;
    // One proposed icon rule per different value of the column, at most max of them; complete
    // tells whether every different value got one.
    virtual std::vector<ImportStyle> iconStyles(const std::wstring& column, int max, bool& complete) = 0;
    virtual bool nextRecord() = 0;
    // Map coordinates (milliseconds of arc, WGS84); false when the record has no usable position.
    virtual bool position(TmPoint<int>& out) = 0;
    // The field texts of the current record, indexed like columnNames.
    virtual const std::vector<std::wstring>& values() = 0;
    // The installed rule that matches the current record; null when none is installed or matches.
    virtual const ImportStyle* iconStyle() = 0;
};

} // namespace import
