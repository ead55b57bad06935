#pragma once

// The small readers under the import's file sources. A parser opens one file, walks its records
// one at a time and leaves the current record in public members: its geometry as lists of map
// points, its field texts and a few attributes (the kind of map object, the icon it asks for).
// Nothing but the current record and the column list stays in memory.
//
// next() answers whether a further record follows the one it read; a record that cannot be read
// ends the walk with the reason in m_error (a walk that ends with an error is a failure, never a
// silent cut).

#include "common/tm_point.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace meatparser {

struct ColumnInfo {
    enum Type { Text = 0, Integer = 1, SmallInt = 2, Decimal = 3, Float = 4, Date = 5 };
    static constexpr std::size_t kMaxName = 31;

    int type = Text;
    std::wstring name; // at most kMaxName characters
    int width = 0;
    int decimals = 0;
};

// Keys of MeatParser::m_attributes.
enum AttributeKey { AttributeMeaning = 0, AttributeImage = 2 };
// Kinds of property() and setProperty().
// PropertyFirstRow: "names" or "data" for what the open file's first row holds; set before the
// opening, and any other text guesses it from the data. PropertyCodePage: the code page of a text
// file's bytes, as a table's ".cpg" file names it.
enum PropertyKind {
    PropertyRecipe = 0,
    PropertySeparator = 1,
    PropertyRecordCount = 2,
    PropertyFirstRow = 3,
    PropertyCodePage = 4
};

class MeatParser {
public:
    virtual ~MeatParser();

    virtual bool open(const std::wstring& path) = 0;
    // Forgets the file and the current record; m_recordCount := -1.
    virtual void close();
    virtual bool next() = 0;
    // The next next() reads the first record again.
    virtual void rewind() = 0;
    // The record count as decimal text (kind 2, when known); others per parser, else empty.
    virtual std::string property(int kind);
    virtual bool setProperty(int kind, const std::string& value);
    // The first column of exactly that name; -1 when none.
    virtual int columnIndex(const std::wstring& name);

    // Puts the data-meaning name (1 text, 2 icon, 3 line, 4 area, else "unsupported") under key
    // 0; a change of meaning first clears every attribute, so attributes carry over from record
    // to record while the meaning stays.
    void setDataMeaning(int meaning);

    std::vector<std::vector<TmPoint<int>>> m_parts;
    std::vector<std::wstring> m_values;
    std::map<int, std::wstring> m_attributes;
    std::vector<ColumnInfo> m_columns;
    std::map<std::wstring, std::wstring> m_header;
    std::string m_error;
    // What the file says that the reading did not follow (UTF-8); the reading went on.
    std::string m_warning;
    int m_recordCount = -1;
};

enum ParserKind : unsigned { ParserCsv = 0, ParserDbf = 1, ParserMid = 2, ParserMif = 3, ParserShp = 4 };

// The parser of a kind; null for a kind this library has no parser for.
std::unique_ptr<MeatParser> createParser(unsigned kind);

// The column name as a parser keeps it: cut to ColumnInfo::kMaxName characters.
std::wstring columnName(const std::wstring& name);

} // namespace meatparser
