// The file parsers against the world: every shapefile, dBASE table and delimited text of the
// sample data read as independent readers read them (pyshp and GDAL for shapes and tables,
// Python's csv module for text), code pages included; damaged files refused with the file and
// the record named; the text dialect on small files of our own.

#include "common/transcoder.h"
#include "import/meat_parser.h"
#include "tests/import/reference_reader.h"
#include "tests/support/test_support.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>
#include <shapefil.h>

#include <cmath>
#include <fstream>
#include <map>
#include <tuple>

namespace {

namespace fs = std::filesystem;
using meatparser::MeatParser;
using orbisk::test::TempDir;
using orbisk::test::writeFile;

std::unique_ptr<MeatParser> parser(unsigned kind)
{
    auto p = meatparser::createParser(kind);
    EXPECT_TRUE(p);
    return p;
}

std::vector<fs::path> filesIn(const fs::path& folder, const std::string& extension)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().extension() == extension)
            found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
}

#define REQUIRE_REFERENCE_READERS()                                                        \
    if (const QString missing = orbisk::test::referenceReadersMissing(); !missing.isEmpty()) \
    GTEST_SKIP() << missing.toStdString()

QString dropped(QString text, const char* characters)
{
    for (const char* c = characters; *c; ++c)
        text.remove(QLatin1Char(*c));
    return text;
}

// Numbers compare as numbers, dates without their separators, everything else as text.
void expectSameValue(const QString& kind, int decimals, const std::wstring& ours, const QString& theirs,
                     const std::string& where)
{
    const QString mine = QString::fromStdWString(ours);
    if (kind == "N" || kind == "F") {
        if (theirs.isEmpty() || mine.isEmpty()) {
            EXPECT_EQ(mine.toStdString(), theirs.toStdString()) << where;
            return;
        }
        bool a = false, b = false;
        const double x = mine.toDouble(&a), y = theirs.toDouble(&b);
        // GDAL writes numbers again at the column's declared decimals; the file's own text may
        // hold more digits ("1.3945052E+02" in a column of 3 decimals).
        const double tolerance = std::max(decimals > 0 ? 0.5 * std::pow(10.0, -decimals) : 0.0,
                                          1e-9 * std::max(1.0, std::fabs(x)));
        EXPECT_TRUE(a && b && std::fabs(x - y) <= tolerance * (1 + 1e-9)) << where << ": " << mine.toStdString() << " vs " << theirs.toStdString();
    } else if (kind == "D") {
        EXPECT_EQ(mine.toStdString(), dropped(theirs, "/-").toStdString()) << where;
    } else {
        EXPECT_EQ(mine.toStdString(), theirs.toStdString()) << where;
    }
}

TEST(DbfParser, EveryTableReadsAsGdalReadsIt)
{
    ORBISK_REQUIRE_SHARED_DATA(data, "dbf");
    REQUIRE_REFERENCE_READERS();
    // Tables with columns whose values live outside the table (memo) or in binary form are
    // refused; GDAL needs to be told the code pages it does not read from the ".cpg" text.
    const std::map<std::string, std::string> refused = {
        {"dbase_30.dbf", "column 3 ('APPNOTES') is a memo column"},
        {"dbase_31.dbf", "column 1 ('PRODUCTID') is of the kind 'I'"},
        {"dbase_83.dbf", "column 12 ('DESC') is a memo column"},
        {"dbase_8b.dbf", "column 6 ('MEMO') is a memo column"},
        {"empty.dbf", "the table has no columns"}};
    const std::map<std::string, QString> encodings = {{"codepage.dbf", "CP1250"}};
    const fs::path shapeFolder = data.parent_path() / "shp";
    std::vector<fs::path> tables = filesIn(data, ".dbf");
    for (const fs::path& shapes : filesIn(shapeFolder, ".dbf"))
        tables.push_back(shapes);
    QStringList arguments{"tables"};
    for (const auto& [file, encoding] : encodings)
        arguments << QString::fromStdString((data / file).string()) + "=" + encoding;
    arguments << "--" << QString::fromStdString(data.string()) << QString::fromStdString(shapeFolder.string())
              << QString::fromStdString((shapeFolder / "mexico").string());
    const QJsonObject all = orbisk::test::referenceRead(arguments).object();
    int compared = 0;
    for (const fs::path& path : tables) {
        const std::string name = path.filename().string();
        SCOPED_TRACE(path.string());
        auto dbf = parser(meatparser::ParserDbf);
        const bool opened = dbf->open(path.wstring());
        if (name == "mazovia.dbf") {
            // Its language driver names a DOS code page of its own that no reader here decodes:
            // the first value that is not plain text stops the walk with the record named.
            ASSERT_TRUE(opened);
            while (dbf->next()) {
            }
            EXPECT_NE(dbf->m_error.find("record 2"), std::string::npos) << dbf->m_error;
            continue;
        }
        if (name == "3dpoints.dbf" || name == "singleton.dbf")
            continue; // GDAL reads these with their shapefiles, whose index is damaged or missing
        if (refused.count(name)) {
            EXPECT_FALSE(opened);
            EXPECT_EQ(dbf->m_error.rfind("Can't read file '" + path.string() + "': " + refused.at(name), 0), 0u)
                << dbf->m_error;
            continue;
        }
        ASSERT_TRUE(opened) << dbf->m_error;
        ASSERT_TRUE(all.contains(QString::fromStdString(path.string())));
        const QJsonObject reference = all[QString::fromStdString(path.string())].toObject();
        const QJsonArray kinds = reference["kinds"].toArray();
        const QJsonArray decimals = reference["decimals"].toArray();
        const QJsonArray names = reference["names"].toArray();
        const QJsonArray records = reference["records"].toArray();
        ASSERT_EQ(dbf->m_columns.size(), static_cast<std::size_t>(kinds.size()));
        for (int i = 0; i < kinds.size(); ++i) {
            // GDAL renames a repeated column ("Point_ID2"); the table's own name is what we keep.
            const std::wstring& ours = dbf->m_columns[i].name;
            const bool repeated = dbf->columnIndex(ours) != i;
            if (!repeated)
                EXPECT_EQ(QString::fromStdWString(ours).toStdString(), names[i].toString().toStdString());
        }
        ASSERT_EQ(dbf->m_recordCount, records.size());
        for (int r = 0; r < records.size(); ++r) {
            EXPECT_EQ(dbf->next(), r + 1 < records.size());
            ASSERT_TRUE(dbf->m_error.empty()) << dbf->m_error;
            const QJsonArray row = records[r].toArray();
            for (int i = 0; i < kinds.size(); ++i)
                expectSameValue(kinds[i].toString(), decimals[i].toInt(), dbf->m_values[i], row[i].toString(),
                                "record " + std::to_string(r + 1) + " column " + std::to_string(i + 1));
        }
        EXPECT_FALSE(dbf->next());
        ++compared;
    }
    EXPECT_GT(compared, 30);
}

TEST(DbfParser, CodePagesDecodeTheTexts)
{
    ORBISK_REQUIRE_SHARED_DATA(data, "dbf");
    struct Row {
        const char* file;
        int record, column;
        const wchar_t* text;
    };
    // Facts the sample data's notes state: a ".cpg" naming Windows-1250, language driver bytes of
    // Windows-1251 and GBK, a ".cpg" naming UTF-8.
    const Row rows[] = {
        {"dbf/codepage.dbf", 1, 0, L"Hn\u011Bvo\u0161ick\u00FD h\u00E1j"},
        {"dbf/cp1251.dbf", 1, 1, L"\u0431\u043E\u043B\u044C\u043D\u0438\u0447\u043D\u043E\u0435"},
        {"shp/utf8-property.dbf", 0, 0, nullptr},
    };
    for (const Row& row : rows) {
        const auto path = orbisk::test::sharedData(row.file);
        ASSERT_TRUE(path);
        auto dbf = parser(meatparser::ParserDbf);
        ASSERT_TRUE(dbf->open(path->wstring())) << dbf->m_error;
        for (int r = 0; r <= row.record; ++r)
            dbf->next();
        ASSERT_TRUE(dbf->m_error.empty()) << dbf->m_error;
        if (row.text)
            EXPECT_EQ(dbf->m_values[row.column], row.text) << row.file;
        else
            EXPECT_FALSE(dbf->m_values[row.column].empty());
    }
    auto gbk = parser(meatparser::ParserDbf);
    ASSERT_TRUE(gbk->open((data / "gbk.dbf").wstring()));
    EXPECT_EQ(gbk->m_columns[0].name, L"\u8BBE\u8BA1\u7F16\u53F7");
}

TEST(DbfParser, ACpgThatNamesNoCodePageIsPassedOverWithAWarning)
{
    TempDir dir;
    const fs::path base = dir / "places";
    DBFHandle dbf = DBFCreate(base.string().c_str());
    ASSERT_TRUE(dbf);
    DBFAddField(dbf, "NAME", FTString, 20, 0);
    DBFWriteStringAttribute(dbf, 0, 0, "Caf\xC3\xA9");
    DBFWriteStringAttribute(dbf, 1, 0, "Cr\xE8me");
    DBFClose(dbf);
    // A web page saved in place of the ".cpg" file; one that names a code page is followed.
    for (const auto& [cpg, warned, second] :
         {std::tuple{std::string("<!DOCTYPE html>\n<html><head><title>Not Found</title></head></html>\n"), true, L"Cr\u00E8me"},
          std::tuple{std::string("1251\n"), false, L"Cr\u0438me"}}) {
        SCOPED_TRACE(cpg);
        writeFile(dir / "places.cpg", cpg);
        auto table = parser(meatparser::ParserDbf);
        ASSERT_TRUE(table->open(fs::path(base.string() + ".dbf").wstring())) << table->m_error;
        EXPECT_EQ(table->m_warning.find("names no code page") != std::string::npos, warned) << table->m_warning;
        ASSERT_TRUE(table->next());
        if (warned)
            EXPECT_EQ(table->m_values[0], L"Caf\u00E9");
        table->next();
        EXPECT_EQ(table->m_values[0], second);
    }
}

TEST(DbfParser, DamagedTablesAreRefusedNamingTheRecord)
{
    ORBISK_REQUIRE_SHARED_DATA(data, "dbf/storm.dbf");
    const std::string bytes = orbisk::test::readFile(data);
    TempDir dir;
    // Cut inside record 40 of 100.
    const std::size_t header = static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
    const std::size_t record = static_cast<unsigned char>(bytes[10]) | static_cast<unsigned char>(bytes[11]) << 8;
    writeFile(dir / "cut.dbf", bytes.substr(0, header + 39 * record + 5));
    auto dbf = parser(meatparser::ParserDbf);
    EXPECT_FALSE(dbf->open((dir / "cut.dbf").wstring()));
    EXPECT_NE(dbf->m_error.find("cut.dbf"), std::string::npos) << dbf->m_error;
    EXPECT_NE(dbf->m_error.find("record 40"), std::string::npos) << dbf->m_error;

    writeFile(dir / "short.dbf", bytes.substr(0, 20));
    EXPECT_FALSE(dbf->open((dir / "short.dbf").wstring()));
    EXPECT_NE(dbf->m_error.find("short.dbf"), std::string::npos) << dbf->m_error;

    EXPECT_FALSE(dbf->open((dir / "missing.dbf").wstring()));
    EXPECT_EQ(dbf->m_error, "Can't open file '" + (dir / "missing.dbf").string() + "'.");
}

// A table of one text column of five characters: a header of 65 bytes (one descriptor and its
// end mark), records of 6 bytes, the end-of-file mark.
std::string smallTable(const std::vector<std::string>& values)
{
    std::string table(32, '\0');
    table[0] = '\x03';
    const auto put16 = [&table](std::size_t at, unsigned value) {
        table[at] = static_cast<char>(value & 0xFF);
        table[at + 1] = static_cast<char>(value >> 8);
    };
    table[4] = static_cast<char>(values.size());
    put16(8, 65);
    put16(10, 6);
    std::string field(32, '\0');
    field.replace(0, 4, "NAME");
    field[11] = 'C';
    field[16] = 5;
    table += field + "\r";
    for (const std::string& value : values)
        table += " " + (value + "     ").substr(0, 5);
    return table + "\x1A";
}

TEST(DbfParser, TablesWhoseHeaderDisagreesWithTheirSizeAreRefused)
{
    TempDir dir;
    const std::string good = smallTable({"alpha", "beta", "gamma"});
    writeFile(dir / "good.dbf", good);
    auto dbf = parser(meatparser::ParserDbf);
    ASSERT_TRUE(dbf->open((dir / "good.dbf").wstring())) << dbf->m_error;
    EXPECT_EQ(dbf->m_recordCount, 3);

    const struct {
        const char* name;
        std::size_t at;
        std::string bytes; // written over the good table at `at`
        const char* reason;
    } cases[] = {
        {"uncounted", 4, std::string("\0", 1), "its header lists 0 records, but the file holds 3"},
        {"fewer", 4, "\x01", "its header lists 1 records, but the file holds 3"},
        {"more", 4, "\x09", "record 4 lies past the end of the file"},
        {"longheader", 8, "\xFF\x7F", "its header says it is 32767 bytes long, but the file holds 84"},
        {"wide", 48, "\x09", "its columns take 10 bytes of a record that is 6 bytes long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = good;
        bytes.replace(c.at, c.bytes.size(), c.bytes);
        const fs::path path = dir / (std::string(c.name) + ".dbf");
        writeFile(path, bytes);
        EXPECT_FALSE(dbf->open(path.wstring()));
        EXPECT_EQ(dbf->m_error, "Can't read file '" + path.string() + "': the table is damaged: " + c.reason + ".");
    }
}

// The shapefile's numbers as the parser must give them: decimal degrees in thousandths of a
// second, or (files in metres, read through the recipe of thousandths) the numbers themselves.
void expectPoint(const TmPoint<int>& ours, double x, double y, double scale, const std::string& where)
{
    EXPECT_LE(std::fabs(ours.x - x * scale), 0.5 + 1e-6) << where << " x " << x << " gave " << ours.x;
    EXPECT_LE(std::fabs(ours.y - y * scale), 0.5 + 1e-6) << where << " y " << y << " gave " << ours.y;
}

TEST(ShpParser, EveryShapefileReadsAsPyshpReadsIt)
{
    ORBISK_REQUIRE_SHARED_DATA(data, "shp");
    REQUIRE_REFERENCE_READERS();
    const std::map<int, const wchar_t*> meanings = {{1, L"icon"},  {3, L"line"},  {5, L"area"},  {8, L"icon"},
                                                    {11, L"icon"}, {13, L"line"}, {15, L"area"}, {18, L"icon"},
                                                    {21, L"icon"}, {23, L"line"}, {25, L"area"}, {28, L"icon"}};
    const QJsonObject all = orbisk::test::referenceRead({"shapes", QString::fromStdString(data.string()),
                                                         QString::fromStdString((data / "mexico").string())})
                                .object();
    int compared = 0;
    for (const fs::path& path : filesIn(data, ".shp")) {
        SCOPED_TRACE(path.string());
        ASSERT_TRUE(all.contains(QString::fromStdString(path.string())));
        const QJsonObject reference = all[QString::fromStdString(path.string())].toObject();
        const int type = reference["type"].toInt();
        auto shp = parser(meatparser::ParserShp);
        const bool opened = shp->open(path.wstring());
        if (!meanings.count(type)) {
            EXPECT_FALSE(opened);
            EXPECT_EQ(shp->m_error, "Can't read file '" + path.string() +
                                        "': its shapes are multipatches (surfaces of 3-D objects), which the import "
                                        "does not take.");
            continue;
        }
        if (path.filename() == "3dpoints.shp") {
            // Its index's header lists 8 of the 22 records it holds.
            EXPECT_FALSE(opened);
            EXPECT_NE(shp->m_error.find("lists 8 records but holds 22"), std::string::npos) << shp->m_error;
            continue;
        }
        if (!fs::exists(fs::path(path).replace_extension(".shx"))) {
            // Without its index the file is refused rather than guessed at.
            EXPECT_FALSE(opened);
            EXPECT_EQ(shp->m_error, "Can't open file '" + path.string() + "': its index '" +
                                        fs::path(path).replace_extension(".shx").string() + "' is missing.");
            continue;
        }
        ASSERT_TRUE(opened) << shp->m_error;
        EXPECT_EQ(shp->m_attributes[meatparser::AttributeMeaning], meanings.at(type));
        const QJsonArray shapes = reference["shapes"].toArray();
        bool degrees = true;
        for (const QJsonValue shape : shapes)
            for (const QJsonValue point : shape.toObject()["points"].toArray())
                degrees = degrees && std::fabs(point.toArray()[0].toDouble()) <= 180 &&
                          std::fabs(point.toArray()[1].toDouble()) <= 90;
        if (!degrees)
            ASSERT_TRUE(shp->setProperty(meatparser::PropertyRecipe, "[Format(0)]"));
        const double scale = degrees ? 3600000.0 : 1.0;
        ASSERT_EQ(shp->m_recordCount, shapes.size());
        for (int r = 0; r < shapes.size(); ++r) {
            const std::string where = "record " + std::to_string(r + 1);
            EXPECT_EQ(shp->next(), r + 1 < shapes.size()) << where;
            ASSERT_TRUE(shp->m_error.empty()) << shp->m_error;
            const QJsonObject shape = shapes[r].toObject();
            const QJsonArray points = shape["points"].toArray();
            QJsonArray starts = shape["parts"].toArray();
            if (starts.isEmpty() && !points.isEmpty())
                starts.append(0);
            ASSERT_EQ(shp->m_parts.size(), static_cast<std::size_t>(starts.size())) << where;
            for (int p = 0; p < starts.size(); ++p) {
                const int first = starts[p].toInt();
                const int end = p + 1 < starts.size() ? starts[p + 1].toInt() : points.size();
                ASSERT_EQ(shp->m_parts[p].size(), static_cast<std::size_t>(end - first)) << where << " part " << p;
                for (int v = first; v < end; ++v)
                    expectPoint(shp->m_parts[p][v - first], points[v].toArray()[0].toDouble(),
                                points[v].toArray()[1].toDouble(), scale, where);
            }
        }
        EXPECT_FALSE(shp->next());
        ++compared;
    }
    EXPECT_GT(compared, 30);
}

TEST(ShpParser, DamagedFilesAreRefusedNamingTheRecord)
{
    ORBISK_REQUIRE_SHARED_DATA(data, "shp/polylines.shp");
    const std::string shp = orbisk::test::readFile(data);
    const std::string shx = orbisk::test::readFile(fs::path(data).replace_extension(".shx"));
    TempDir dir;
    const auto make = [&dir](const std::string& name, const std::string& shpBytes, const std::string& shxBytes) {
        writeFile(dir / (name + ".shp"), shpBytes);
        writeFile(dir / (name + ".shx"), shxBytes);
        return (dir / (name + ".shp")).wstring();
    };
    auto parserOf = parser(meatparser::ParserShp);

    // The second record is cut off: the first reads, the second is an error that names it.
    ASSERT_TRUE(parserOf->open(make("cut", shp.substr(0, shp.size() - 20), shx)));
    parserOf->next();
    EXPECT_TRUE(parserOf->m_error.empty()) << parserOf->m_error;
    EXPECT_FALSE(parserOf->next());
    EXPECT_NE(parserOf->m_error.find("record 2"), std::string::npos) << parserOf->m_error;
    EXPECT_NE(parserOf->m_error.find("cut.shp"), std::string::npos) << parserOf->m_error;

    // The index sends the second record past the end of the file.
    std::string far = shx;
    far[100 + 8] = '\x7F';
    ASSERT_TRUE(parserOf->open(make("far", shp, far)) || !parserOf->m_error.empty());
    while (parserOf->m_error.empty() && parserOf->next()) {
    }
    EXPECT_NE(parserOf->m_error.find("far.shp"), std::string::npos) << parserOf->m_error;

    // A header that is not a shapefile's, and a file shorter than a header.
    std::string wrong = shp;
    wrong.replace(0, 4, "GIF8");
    EXPECT_FALSE(parserOf->open(make("wrong", wrong, shx)));
    EXPECT_FALSE(parserOf->m_error.empty());
    std::string patch = shp, patchIndex = shx;
    patch[32] = patchIndex[32] = '\x1F';
    EXPECT_FALSE(parserOf->open(make("patch", patch, patchIndex)));
    EXPECT_NE(parserOf->m_error.find("patch.shp': its shapes are multipatches"), std::string::npos) << parserOf->m_error;
    EXPECT_FALSE(parserOf->open(make("other", shp, patchIndex)));
    EXPECT_NE(parserOf->m_error.find("other.shp"), std::string::npos) << parserOf->m_error;
    EXPECT_FALSE(parserOf->open(make("short", shp.substr(0, 60), shx)));
    EXPECT_EQ(parserOf->m_error, "Can't open file '" + (dir / "short.shp").string() + "': it or its index '" +
                                     (dir / "short.shx").string() + "' is not a shapefile's.");
}

TEST(CsvParser, EveryDelimitedTextReadsAsPythonReadsIt)
{
    ORBISK_REQUIRE_SHARED_DATA(data, "csv");
    REQUIRE_REFERENCE_READERS();
    const std::map<std::string, std::string> separators = {{"germany-cities.csv", "\t"},
                                                           {"simple.semicolon.dsv", ";"}};
    std::vector<fs::path> texts = filesIn(data, ".csv");
    texts.push_back(data / "simple.semicolon.dsv");
    const auto separatorOf = [&separators](const fs::path& path) {
        const std::string name = path.filename().string();
        return separators.count(name) ? separators.at(name) : std::string(",");
    };
    QStringList arguments{"texts"};
    for (const fs::path& path : texts)
        arguments << QString::fromStdString(path.string()) << QString::fromStdString(separatorOf(path));
    const QJsonObject all = orbisk::test::referenceRead(arguments).object();
    int compared = 0;
    for (const fs::path& path : texts) {
        SCOPED_TRACE(path.string());
        const std::string separator = separatorOf(path);
        const QJsonArray rows = all[QString::fromStdString(path.string())].toArray();
        ASSERT_GE(rows.size(), 2);
        auto csv = parser(meatparser::ParserCsv);
        ASSERT_TRUE(csv->setProperty(meatparser::PropertySeparator, separator));
        ASSERT_TRUE(csv->open(path.wstring())) << csv->m_error;
        // Our dialect drops blanks around unquoted fields.
        const auto same = [](const std::wstring& ours, const QJsonValue& theirs, const std::string& where) {
            EXPECT_EQ(QString::fromStdWString(ours).toStdString(), theirs.toString().trimmed().toStdString()) << where;
        };
        const QJsonArray header = rows[0].toArray();
        ASSERT_EQ(csv->m_columns.size(), static_cast<std::size_t>(header.size()));
        for (int i = 0; i < header.size(); ++i)
            same(csv->m_columns[i].name, header[i], "column name");
        ASSERT_EQ(csv->m_recordCount, rows.size() - 1);
        for (int r = 1; r < rows.size(); ++r) {
            EXPECT_EQ(csv->next(), r + 1 < rows.size());
            const QJsonArray row = rows[r].toArray();
            ASSERT_EQ(csv->m_values.size(), static_cast<std::size_t>(row.size())) << "record " << r;
            for (int i = 0; i < row.size(); ++i)
                same(csv->m_values[i], row[i], "record " + std::to_string(r));
        }
        EXPECT_FALSE(csv->next());
        EXPECT_TRUE(csv->m_values.empty());
        ++compared;
    }
    EXPECT_EQ(compared, 9);
}

TEST(CsvParser, Dialect)
{
    TempDir dir;
    struct Row {
        const char* text;
        std::vector<std::wstring> header;
        std::vector<std::vector<std::wstring>> records;
    };
    const Row rows[] = {
        {"Name,X,Y\na,1,2\nb,3,4\nc,5,6\n", {L"Name", L"X", L"Y"}, {{L"a", L"1", L"2"}, {L"b", L"3", L"4"}, {L"c", L"5", L"6"}}},
        {"\xEF\xBB\xBFName,X\n\"a \"\"b\"\" c\",\"x\"y\n", {L"Name", L"X"}, {{L"a \"b\" c", L"x"}}},
        // A line that ends with its separator ends its record with an empty field.
        {"A,B,C\r\n1,2,\r\n\r\n4,5,6\r\n", {L"A", L"B", L"C"}, {{L"1", L"2", L""}, {L"4", L"5", L"6"}}},
        {"A,B\n\"multi\nline\",  blanks  \n", {L"A", L"B"}, {{L"multi\nline", L"blanks"}}},
        // A final line end, or blank lines after the last record, make no record of their own.
        {"A,B\r\n1,2\r\n", {L"A", L"B"}, {{L"1", L"2"}}},
        {"A;B\r\n1;\r\n\r\n", {L"A", L"B"}, {{L"1", L""}}},
    };
    for (const Row& row : rows) {
        writeFile(dir / "t.csv", row.text);
        auto csv = parser(meatparser::ParserCsv);
        ASSERT_TRUE(csv->open((dir / "t.csv").wstring())) << row.text;
        std::vector<std::wstring> header;
        for (const auto& column : csv->m_columns)
            header.push_back(column.name);
        EXPECT_EQ(header, row.header);
        EXPECT_EQ(csv->m_recordCount, static_cast<int>(row.records.size()));
        for (std::size_t r = 0; r < row.records.size(); ++r) {
            EXPECT_EQ(csv->next(), r + 1 < row.records.size());
            EXPECT_EQ(csv->m_values, row.records[r]) << row.text;
        }
        EXPECT_FALSE(csv->next());
        csv->rewind();
        csv->next();
        EXPECT_EQ(csv->m_values, row.records[0]) << "after rewind";
    }

    // One column cannot be told from a file of another separator: refused, with the reason.
    writeFile(dir / "one.csv", "Name\na\nb\n");
    auto csv = parser(meatparser::ParserCsv);
    EXPECT_FALSE(csv->open((dir / "one.csv").wstring()));
    EXPECT_NE(csv->m_error.find("one.csv"), std::string::npos);
    EXPECT_FALSE(csv->open((dir / "none.csv").wstring()));
    EXPECT_EQ(csv->m_error, "Can't open file '" + (dir / "none.csv").string() + "'.");
    EXPECT_EQ(meatparser::createParser(99), nullptr);
}

// The text in UTF-16 of that byte order, with its byte-order mark.
std::string utf16(const std::u16string& text, bool bigEndian)
{
    std::string bytes;
    for (const char16_t unit : u"\uFEFF" + text) {
        const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

TEST(CsvParser, ATextThatIsNotUtf8IsReadInItsCodePageWithEveryRecord)
{
    TempDir dir;
    struct Row {
        std::string text;
        const char* chosen; // the code page the user chose; empty: the default
        const char* encoding;
        std::vector<std::vector<std::wstring>> records;
    };
    const Row rows[] = {
        // Letters of Windows-1252 before a separator, before CR LF and at the end of the file.
        {"Name,City\r\nCaf\xE9,Cr\xE8me\r\nNo\xEBl,Z\xFCrich\r\n\x80uro,S\xE8te", "", "CP1252",
         {{L"Caf\u00E9", L"Cr\u00E8me"}, {L"No\u00EBl", L"Z\u00FCrich"}, {L"\u20ACuro", L"S\u00E8te"}}},
        {"Name;City\nG\xF6" "del;M\xFCnchen\n", "ISO-8859-15", "ISO-8859-15", {{L"G\u00F6del", L"M\u00FCnchen"}}},
        {"Name,City\n\xCC\xEE\xF1\xEA\xE2\xE0,\xC1\n", "CP1251", "CP1251", {{L"\u041C\u043E\u0441\u043A\u0432\u0430", L"\u0411"}}},
        // A valid UTF-8 file stays UTF-8 whatever was chosen.
        {"\xEF\xBB\xBFName,City\nCaf\xC3\xA9,\xE2\x82\xAC\xF0\x9F\x98\x80\n", "CP1251", "UTF-8", {{L"Caf\u00E9", L"\u20AC\U0001F600"}}},
        // A byte the code page does not define reads as "?".
        {"Name,City\nA\x81" "B,\x8D\n", "", "CP1252", {{L"A?B", L"?"}}},
        // UTF-16 with its byte-order mark, as some programs save a table, in both byte orders;
        // a letter beyond the 16-bit plane too.
        {utf16(u"Name,City\r\nCaf\u00E9,Cr\u00E8me\r\nW\u0142\u0119sa,\U0001F600\r\n", false), "CP1250", "UTF-16LE",
         {{L"Caf\u00E9", L"Cr\u00E8me"}, {L"W\u0142\u0119sa", L"\U0001F600"}}},
        {utf16(u"Name;City\nZ\u00FCrich;\u20ACuro\n", true), "", "UTF-16BE", {{L"Z\u00FCrich", L"\u20ACuro"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        writeFile(dir / "t.csv", row.text);
        auto csv = parser(meatparser::ParserCsv);
        ASSERT_TRUE(csv->setProperty(meatparser::PropertyCodePage, row.chosen));
        ASSERT_TRUE(csv->open((dir / "t.csv").wstring()));
        EXPECT_EQ(csv->property(meatparser::PropertyCodePage), row.encoding);
        EXPECT_EQ(csv->m_recordCount, static_cast<int>(row.records.size()));
        for (const auto& record : row.records) {
            csv->next();
            EXPECT_EQ(csv->m_values, record);
        }
        EXPECT_FALSE(csv->next());
    }
    // A code page that is not an 8-bit one keeping ASCII is not taken.
    EXPECT_FALSE(parser(meatparser::ParserCsv)->setProperty(meatparser::PropertyCodePage, "UTF-16"));

    // A byte sequence cut by the end of a read block still counts as UTF-8.
    std::string large = "Name,Text\n";
    while (large.size() < 65536 - 1)
        large += "x,";
    large.resize(65536 - 1);
    large += "\xC3\xA9\n";
    writeFile(dir / "large.csv", large);
    auto csv = parser(meatparser::ParserCsv);
    ASSERT_TRUE(csv->open((dir / "large.csv").wstring()));
    EXPECT_EQ(csv->property(meatparser::PropertyCodePage), "UTF-8");
}

TEST(MeatParser, DataMeaningClearsAttributesOnlyWhenItChanges)
{
    auto p = parser(meatparser::ParserCsv);
    p->setDataMeaning(2);
    p->m_attributes[meatparser::AttributeImage] = L"pin.png";
    p->setDataMeaning(2);
    EXPECT_EQ(p->m_attributes[meatparser::AttributeImage], L"pin.png");
    p->setDataMeaning(4);
    EXPECT_EQ(p->m_attributes.count(meatparser::AttributeImage), 0u);
    EXPECT_EQ(p->m_attributes[meatparser::AttributeMeaning], L"area");
    p->setDataMeaning(9);
    EXPECT_EQ(p->m_attributes[meatparser::AttributeMeaning], L"unsupported");
}

} // namespace
