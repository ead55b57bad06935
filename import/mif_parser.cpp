/*
 * Reads the graphic half of a MapInfo interchange pair line by line and hands out one record of
 * map points at a time. open() has readHeader() set the text decoder, the coordinate recipe and
 * the columns and make the first object's line current. From there next() calls readObject(),
 * which converts the source numbers through convert() and leaves the line after the object and its
 * clauses current. That current line, held by m_reader and m_hasLine, is the state the helpers
 * share: stopping a line early or late would put the following records out of step with their
 * attributes.
 */
#include "import/mif_parser.h"

#include "common/exception.h"
#include "common/geometry/vector.h"
#include "common/log_file.h"
#include "common/platform/wformat.h"
#include "common/tm_size.h"
#include "common/transcoder.h"
#include "import/mapinfo_coordsys.h"

#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace meatparser_private {

namespace {

// The recipe that close() puts in place; readHeader() replaces it with kDegrees before it looks at
// the first line.
constexpr const char* kNull = "[Null()]";
// Without a coordinate-system clause the objects are in longitude and latitude.
constexpr const char* kDegrees = "[Format(3)]";

// The skipping of an unknown object stops at these keywords. Each needs its own branch in
// readObject(): a keyword listed here without one is reported as damaged instead of being passed
// over.
constexpr const char* kObjects[] = {"POINT", "LINE",    "PLINE", "REGION", "ARC",        "TEXT",
                                    "RECT",  "ROUNDRECT", "ELLIPSE", "NONE", "MULTIPOINT", "COLLECTION"};

// Case does not count, so "Region" and "REGION" take the same branch.
bool equalNoCase(const std::string& text, const char* keyword)
{
    return strcasecmp(text.c_str(), keyword) == 0;
}

// Peeks at a line through a tokenizer of its own, so that the caller can decide what the line is
// and still read it from its start.
std::string firstToken(const char* line)
{
    std::string token;
    MifTokens(line).next(token);
    return token;
}

bool isObjectKeyword(const std::string& token)
{
    for (const char* keyword : kObjects)
        if (equalNoCase(token, keyword))
            return true;
    return false;
}

// A column type of the header; -1 for one the import has no column for.
int columnType(const std::string& type)
{
    // A type that is not in the table, such as "Logical", gives -1, on which readColumns() refuses
    // the file.
    static constexpr struct {
        const char* name;
        int type;
    } kTypes[] = {{"Char", meatparser::ColumnInfo::Text},       {"Integer", meatparser::ColumnInfo::Integer},
                  {"Smallint", meatparser::ColumnInfo::SmallInt}, {"Decimal", meatparser::ColumnInfo::Decimal},
                  {"Float", meatparser::ColumnInfo::Float},       {"Date", meatparser::ColumnInfo::Date}};
    for (const auto& known : kTypes)
        if (equalNoCase(type, known.name))
            return known.type;
    return -1;
}

// The code page of the header's character set, as a table's ".cpg" file names it; empty for a
// set that names none ("Neutral"), which is read as UTF-8 where it is valid, else Windows-1252.
std::string codePageOf(const std::string& charset)
{
    // The empty result stands for two cases, a set without a code page and an unknown name;
    // readHeader() tells them apart to decide whether to warn.
    static constexpr struct {
        const char* charset;
        const char* codePage;
    } kSets[] = {{"WindowsLatin1", "1252"},      {"WindowsLatin2", "1250"},     {"WindowsCyrillic", "1251"},
                 {"WindowsGreek", "1253"},       {"WindowsTurkish", "1254"},    {"WindowsHebrew", "1255"},
                 {"WindowsArabic", "1256"},      {"WindowsBalticRim", "1257"},  {"WindowsVietnamese", "1258"},
                 {"WindowsThai", "874"},         {"WindowsJapanese", "932"},    {"WindowsSimpChinese", "936"},
                 {"WindowsKorean", "949"},       {"WindowsTradChinese", "950"}, {"UTF-8", "UTF-8"},
                 {"ISO8859_1", "ISO-8859-1"},    {"ISO8859_2", "ISO-8859-2"},   {"ISO8859_3", "ISO-8859-3"},
                 {"ISO8859_4", "ISO-8859-4"},    {"ISO8859_5", "ISO-8859-5"},   {"ISO8859_6", "ISO-8859-6"},
                 {"ISO8859_7", "ISO-8859-7"},    {"ISO8859_8", "ISO-8859-8"},   {"ISO8859_9", "ISO-8859-9"},
                 {"CodePage437", "437"},         {"CodePage850", "850"},        {"CodePage852", "852"},
                 {"CodePage855", "855"},         {"CodePage857", "857"},        {"CodePage860", "860"},
                 {"CodePage861", "861"},         {"CodePage863", "863"},        {"CodePage864", "864"},
                 {"CodePage865", "865"},         {"CodePage866", "866"},        {"CodePage869", "869"},
                 {"PackedEUCJapanese", "EUC-JP"}, {"MscsKanji", "SHIFT_JIS"},   {"MacRoman", "MACINTOSH"},
                 {"MacCentralEurope", "MAC-CENTRALEUROPE"}, {"MacCyrillic", "MAC-CYRILLIC"}};
    for (const auto& known : kSets)
        if (equalNoCase(charset, known.charset))
            return known.codePage;
    return std::string();
}

// A symbol's bitmap as a bare file name: the file names the picture, never where to take it from.
std::string bareFileName(const std::string& name)
{
    // The text after the last slash, backslash or colon is kept, so "C:\icons\pin.bmp" and
    // "C:pin.bmp" both give "pin.bmp". A name that ends in a separator gives an empty text, as "."
    // and ".." do, and readSymbol() then sets no image.
    const std::size_t slash = name.find_last_of("/\\:");
    const std::string bare = slash == std::string::npos ? name : name.substr(slash + 1);
    return bare == "." || bare == ".." ? std::string() : bare;
}

} // namespace

MifParser::MifParser()
{
    MifParser::close();
}

MifParser::~MifParser()
{
    MifParser::close();
}

// Brings the parser back to its state before open(). m_path is left alone, since open() still
// needs it for its message after closing.
void MifParser::close()
{
    MeatParser::close();
    m_reader.reset();
    // convert() reads the results with wcstol(), so it depends on this text form giving plain
    // decimal numbers.
    m_coordinator.setCalculateMode(convertor::CalculateTextForm, convertor::TextFormNumbers);
    m_coordinator.setCalculateRecipe(kNull);
    // INT_MAX marks that no Data line has been found; rewind() does nothing while it stands.
    m_dataStart = INT_MAX;
    m_delimiter = '\t';
    m_hasLine = false;
    m_object = 0;
}

bool MifParser::open(const std::wstring& path)
{
    close();
    m_path = velm::Transcoder::codepage(path);
    try {
        // A reader that cannot be built leaves m_reader empty, so the catch branches only report
        // and the check below turns the failure into the answer.
        m_reader = std::make_unique<filedriver::TextReader>(filedriver::FilePath(path));
    } catch (velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
    if (!m_reader) {
        close();
        m_error = "Can't open file '" + m_path + "'.";
        return false;
    }
    if (!readHeader()) {
        // The reason is copied out first because close() resets the parser, base class included.
        // The message is set after it, so that the caller finds it on a closed parser.
        const std::string reason = m_error;
        close();
        m_error = "Can't parse file header. " + m_path + ": " + reason + ".";
        return false;
    }
    return true;
}

bool MifParser::nextLine()
{
    // A missing reader counts as the end of the file, so code that has checked m_hasLine may use
    // m_reader->line().
    m_hasLine = m_reader && m_reader->readLine();
    return m_hasLine;
}

bool MifParser::lineIs(const char* keyword) const
{
    return m_hasLine && equalNoCase(firstToken(m_reader->line()), keyword);
}

std::wstring MifParser::decode(const std::string& text) const
{
    std::wstring wide;
    // A text the decoder rejects goes through the transcoder instead, so a badly encoded name does
    // not stop the import here.
    if (!m_decoder.decode(text, wide))
        wide = velm::Transcoder::unicode(text);
    return wide;
}

bool MifParser::readHeader()
{
    // Defaults for a header without a CoordSys or Charset line; such a line replaces them when it
    // comes.
    m_coordinator.setCalculateRecipe(kDegrees);
    std::string reason;
    m_decoder.setCodePage(std::string(), reason);
    bool data = false;
    // The flag is tested before a line is taken, so the loop ends with the Data line as the last
    // one read and the position behind it can still be noted.
    while (!data && nextLine()) {
        MifTokens tokens(m_reader->line());
        std::string keyword, value;
        tokens.next(keyword);
        if (equalNoCase(keyword, "DATA")) {
            data = true;
        } else if (equalNoCase(keyword, "CHARSET")) {
            tokens.next(value);
            const std::string codePage = codePageOf(value);
            // An unknown name is no error: the empty code page goes on to the decoder just as it
            // does for "Neutral", with a warning in addition.
            if (codePage.empty() && !equalNoCase(value, "Neutral"))
                g_log.warning(false, L"%hs: the character set '%hs' is not known; its texts are read as UTF-8, else "
                                     L"Windows-1252", m_path.c_str(), value.c_str());
            // The decoder has to be set before the Columns line is reached, because readColumns()
            // decodes each column name as it meets it.
            if (!m_decoder.setCodePage(codePage, reason)) {
                m_error = "the character set '" + value + "' is not supported";
                return false;
            }
            // The attribute file is text of the same character set.
            m_header[L"CHARSET"] = velm::Transcoder::unicode(codePage);
        } else if (equalNoCase(keyword, "DELIMITER")) {
            // Only the first character counts; without a value the tab set by close() stays.
            if (tokens.next(value) && !value.empty())
                m_delimiter = value[0];
        } else if (equalNoCase(keyword, "COORDSYS")) {
            tokens.next(value);
            // A word other than Earth or NonEarth is refused below. Only earthRecipe() can give a
            // reason in why, so the message goes without one in the other cases.
            const bool earth = equalNoCase(value, "EARTH");
            std::string why;
            if (!(earth ? earthRecipe(tokens.rest(), m_coordinator, &why)
                        : equalNoCase(value, "NONEARTH") && nonEarthRecipe(tokens.rest(), m_coordinator))) {
                m_error = "the coordinate system '" + std::string(m_reader->line()) + "' is not supported" +
                          (why.empty() ? std::string() : ": " + why);
                return false;
            }
        } else if (equalNoCase(keyword, "COLUMNS")) {
            int count = 0;
            // The count tells how many of the following lines are columns. Without it they would
            // be taken for header keywords, so the file is refused.
            if (!tokens.nextInt(count) || count < 0) {
                m_error = "the column count is missing";
                return false;
            }
            for (int i = 0; i < count; ++i)
                if (!readColumns())
                    return false;
        }
        // VERSION, TRANSFORM, INDEX, UNIQUE and the rest do not change how the objects are read.
    }
    if (!data) {
        m_error = "there is no Data line";
        return false;
    }
    // Noted before the next line is taken: rewind() seeks here, to the start of the first object.
    m_dataStart = m_reader->tell();
    // The first object's line is read ahead, because next() expects to find its object current. A
    // file without objects is refused here.
    if (!nextLine()) {
        m_error = "there is no object after the Data line";
        return false;
    }
    // Widened through unsigned char, so that a delimiter above 127 keeps its value: the byte 0xA7
    // gives 167, where a signed char would be extended to a negative number first.
    m_header[L"DELIMITER"] = std::wstring(1, static_cast<wchar_t>(static_cast<unsigned char>(m_delimiter)));
    return true;
}

// Reads a single column line; readHeader() calls it once for each column of the count.
bool MifParser::readColumns()
{
    if (!nextLine()) {
        m_error = "the file ends within the columns";
        return false;
    }
    MifTokens tokens(m_reader->line());
    std::string name, type;
    if (!tokens.next(name) || !tokens.next(type)) {
        m_error = "the column '" + std::string(m_reader->line()) + "' has no type";
        return false;
    }
    meatparser::ColumnInfo column;
    column.name = meatparser::columnName(decode(name));
    column.type = columnType(type);
    // One unsupported type refuses the whole file. The column is not in m_columns yet, so the size
    // plus one is its number counted from 1: after two good columns the message names column 3.
    if (column.type < 0) {
        m_error = "the column type '" + type + "' of column " + std::to_string(m_columns.size() + 1) +
                  " is not supported";
        return false;
    }
    // The width stands before the decimals on the line, so the two reads must keep this order. A
    // missing number does not refuse the column.
    if (column.type == meatparser::ColumnInfo::Text || column.type == meatparser::ColumnInfo::Decimal)
        tokens.nextInt(column.width);
    if (column.type == meatparser::ColumnInfo::Decimal)
        tokens.nextInt(column.decimals);
    m_columns.push_back(std::move(column));
    return true;
}

// Answers false only for texts that are not numbers, which makes the object damaged. For a point
// that cannot be placed it answers true and leaves point unchanged, so that the caller reads on to
// the end of the object; next() then drops all its parts.
bool MifParser::convert(const std::string& x, const std::string& y, TmPoint<int>& point)
{
    double first = 0.0, second = 0.0;
    if (!readDouble(x, first) || !readDouble(y, second))
        return false;
    // The numbers in plain decimals: the texts of degrees are read digit by digit, which an
    // exponent would confuse.
    std::wstring longitude, latitude;
    if (!m_coordinator.recalculateB(velm::platform::formatWide(L"%.12f", first).c_str(),
                                    velm::platform::formatWide(L"%.12f", second).c_str(), longitude, latitude)) {
        // A number the coordinate system cannot place: the object has no position.
        m_unplaced = true;
        return true;
    }
    // Read as whole numbers: wcstol() would cut off a fraction, not round it.
    point.x = static_cast<int>(std::wcstol(longitude.c_str(), nullptr, 10));
    point.y = static_cast<int>(std::wcstol(latitude.c_str(), nullptr, 10));
    return true;
}

MifParser::Status MifParser::readPoints(long long count, std::vector<TmPoint<int>>& part)
{
    // Takes one line per point and stops on the last of them, so the caller has to call nextLine()
    // before it looks for clauses. A count of 0 takes no line and gives an empty part.
    for (long long i = 0; i < count; ++i) {
        if (!nextLine())
            return Missing;
        MifTokens tokens(m_reader->line());
        std::string x, y;
        TmPoint<int> point;
        if (!tokens.next(x) || !tokens.next(y) || !convert(x, y, point))
            return Damaged;
        part.push_back(point);
    }
    return Read;
}

MifParser::Status MifParser::readCount(MifTokens& tokens, long long& count)
{
    std::string token;
    // When the count comes from the next line, that line becomes the current one, while the
    // caller's tokenizer still stands at the end of the old line.
    if (!tokens.next(token)) {
        if (!nextLine())
            return Missing;
        token = firstToken(m_reader->line());
    }
    int value = 0;
    // A negative count is refused because the callers' loops would silently treat it as zero.
    if (!readInt(token, value) || value < 0)
        return Damaged;
    count = value;
    return Read;
}

// The first value after the keyword decides: a number selects a numbered icon, other text is taken
// for a bitmap's name. Shape 7 gives "UserMapinfoIcon07.png"; shape 0 gives no image and leaves
// the attribute as it is.
void MifParser::readSymbol()
{
    MifTokens tokens(m_reader->line());
    std::string keyword, first;
    tokens.next(keyword);
    if (!tokens.next(first))
        return;
    int shape = 0;
    std::string image;
    if (readInt(first, shape)) {
        if (shape > 0) {
            // Room for the largest int: 15 letters, 10 digits, ".png" and the closing zero make
            // 30.
            char name[32];
            std::snprintf(name, sizeof name, "UserMapinfoIcon%02d.png", shape);
            image = name;
        }
    } else {
        image = bareFileName(first);
    }
    if (!image.empty())
        m_attributes[meatparser::AttributeImage] = decode(image);
}

// Clauses may come in any order, repeatedly or not at all. The first line that begins with none of
// the keywords ends the loop and stays current, which is where readObject() has to leave the file.
void MifParser::readClauses(std::initializer_list<const char*> keywords, bool symbol)
{
    while (m_hasLine) {
        const std::string keyword = firstToken(m_reader->line());
        bool clause = false;
        for (const char* candidate : keywords)
            clause = clause || equalNoCase(keyword, candidate);
        if (!clause)
            return;
        if (symbol)
            readSymbol();
        nextLine();
    }
}

// The meaning tells what the points are: 1 a text, 2 a point, 3 a line, 4 an area, and 0 for a
// record that is read past. Depth is 0 for an object of the file and 1 for a member of a
// collection, whose symbol must not reach the record's attributes.
MifParser::Status MifParser::readObject(std::vector<std::vector<TmPoint<int>>>& parts, int& meaning, int depth)
{
    MifTokens tokens(m_reader->line());
    std::string keyword;
    tokens.next(keyword);
    // The coordinates of the keyword line: count of them, from the first after the keyword.
    const auto coordinates = [&tokens](std::vector<std::string>& out, std::size_t count) {
        std::string token;
        for (std::size_t i = 0; i < count; ++i) {
            if (!tokens.next(token))
                return false;
            out.push_back(token);
        }
        return true;
    };
    // The part of two points from the four coordinate texts.
    const auto segment = [this](const std::vector<std::string>& texts, std::vector<std::vector<TmPoint<int>>>& out) {
        std::vector<TmPoint<int>> part(2);
        if (!convert(texts[0], texts[1], part[0]) || !convert(texts[2], texts[3], part[1]))
            return false;
        out.push_back(std::move(part));
        return true;
    };
    std::vector<std::string> values;
    meaning = 0;

    if (equalNoCase(keyword, "POINT")) {
        TmPoint<int> point;
        if (!coordinates(values, 2))
            return Damaged;
        if (!convert(values[0], values[1], point))
            return Damaged;
        parts.push_back({point});
        meaning = 2;
        // The symbol belongs to this point: the meaning is set first, as it clears the attributes
        // of another kind of object.
        if (depth == 0)
            setDataMeaning(meaning);
        nextLine();
        readClauses({"SYMBOL"}, depth == 0);
        return Read;
    }
    if (equalNoCase(keyword, "LINE")) {
        if (!coordinates(values, 4))
            return Damaged;
        if (!segment(values, parts))
            return Damaged;
        meaning = 3;
        nextLine();
        readClauses({"PEN"}, false);
        return Read;
    }
    if (equalNoCase(keyword, "PLINE") || equalNoCase(keyword, "REGION") || equalNoCase(keyword, "MULTIPOINT")) {
        const bool region = equalNoCase(keyword, "REGION"), multipoint = equalNoCase(keyword, "MULTIPOINT");
        std::string second;
        // Looked at through a copy: in "Pline 3" the word after the keyword is already the point
        // count and must stay unread, while for "Pline Multiple 2" the copy takes over, standing
        // before the 2.
        MifTokens rest = tokens;
        const bool multiple = !region && !multipoint && rest.next(second) && equalNoCase(second, "MULTIPLE");
        if (multiple)
            tokens = rest;
        long long sections = 1;
        if (region || multiple) {
            if (const Status status = readCount(tokens, sections); status != Read)
                return status;
        }
        // Regions and multiple polylines give each section's point count on a line of its own, the
        // others beside the keyword or on the next line. "Region 1", then "4" and four coordinate
        // lines, gives one section, a count of 4 and one part of four points.
        for (long long i = 0; i < sections; ++i) {
            long long count = 0;
            if (region || multiple) {
                if (!nextLine())
                    return Missing;
                MifTokens line(m_reader->line());
                if (const Status status = readCount(line, count); status != Read)
                    return status;
            } else if (const Status status = readCount(tokens, count); status != Read) {
                return status;
            }
            std::vector<TmPoint<int>> part;
            if (const Status status = readPoints(count, part); status != Read)
                return status;
            parts.push_back(std::move(part));
        }
        nextLine();
        if (multipoint) {
            // The points had to be read to reach the next object, but the record keeps no parts
            // and the meaning 0.
            parts.clear();
            readClauses({"SYMBOL"}, false);
        } else if (region) {
            meaning = 4;
            readClauses({"PEN", "BRUSH", "CENTER"}, false);
        } else {
            meaning = 3;
            readClauses({"PEN", "SMOOTH"}, false);
        }
        return Read;
    }
    if (equalNoCase(keyword, "ARC")) {
        // The corners are only stepped over and not converted, as an arc gives no part and its
        // meaning stays 0.
        if (!coordinates(values, 4))
            return Damaged;
        // The angles follow the corners on the same line or on the next.
        if (!coordinates(values, 2)) {
            if (!nextLine())
                return Missing;
        }
        nextLine();
        readClauses({"PEN"}, false);
        return Read;
    }
    if (equalNoCase(keyword, "TEXT")) {
        std::string text;
        if (!tokens.next(text)) {
            if (!nextLine())
                return Missing;
            tokens = MifTokens(m_reader->line());
            tokens.next(text);
        }
        if (!coordinates(values, 4)) {
            if (!nextLine())
                return Missing;
            tokens = MifTokens(m_reader->line());
            // coordinates() keeps what it found before it failed. Two values left from the first
            // line would stand in front of the four of this line and give wrong corners.
            values.clear();
            if (!coordinates(values, 4))
                return Damaged;
        }
        if (!segment(values, parts))
            return Damaged;
        meaning = 1;
        nextLine();
        readClauses({"FONT", "ANGLE", "SPACING", "JUSTIFY", "LABEL"}, false);
        return Read;
    }
    if (equalNoCase(keyword, "RECT") || equalNoCase(keyword, "ROUNDRECT") || equalNoCase(keyword, "ELLIPSE")) {
        if (!coordinates(values, 4))
            return Damaged;
        TmPoint<int> first, second;
        if (!convert(values[0], values[1], first) || !convert(values[2], values[3], second))
            return Damaged;
        if (equalNoCase(keyword, "ELLIPSE")) {
            // Worked out in long long because the sum of two coordinates can exceed an int:
            // 1,500,000,000 and 2,000,000,000 add up to 3,500,000,000, past the limit of
            // 2,147,483,647, while the centre 1,750,000,000 and the half width 250,000,000 fit
            // again.
            const TmPoint<int> centre(static_cast<int>((static_cast<long long>(first.x) + second.x) / 2),
                                      static_cast<int>((static_cast<long long>(first.y) + second.y) / 2));
            const TmSize<int> half(static_cast<int>(std::llabs(static_cast<long long>(first.x) - second.x) / 2),
                                   static_cast<int>(std::llabs(static_cast<long long>(first.y) - second.y) / 2));
            geometry::Vector ellipse;
            ellipse.createEllipse(centre, half);
            std::vector<TmPoint<int>> part;
            ellipse.points(part);
            parts.push_back(std::move(part));
        } else {
            // These corners are converted from the source numbers and not put together from first
            // and second, since the sides of a rectangle in a projected system need not follow
            // meridians and parallels. The ring ends on its first point: 0 0 10 5 gives (0,0),
            // (10,0), (10,5), (0,5), (0,0) before conversion.
            TmPoint<int> corner1, corner2;
            if (!convert(values[2], values[1], corner1) || !convert(values[0], values[3], corner2))
                return Damaged;
            parts.push_back({first, corner1, second, corner2, first});
        }
        meaning = 4;
        // The rounding of a rounded rectangle follows the corners, on the same line or the next.
        const bool roundingOnNextLine = equalNoCase(keyword, "ROUNDRECT") && !coordinates(values, 1);
        nextLine();
        double rounding = 0.0;
        // The value is not used, only recognised as a number so that its line can be passed. A
        // "Pen" line is no number and stays current for the clauses.
        if (roundingOnNextLine && m_hasLine && readDouble(firstToken(m_reader->line()), rounding))
            nextLine();
        readClauses({"PEN", "BRUSH"}, false);
        return Read;
    }
    // An object without geometry is still a record, so that its attribute line is counted.
    if (equalNoCase(keyword, "NONE")) {
        nextLine();
        return Read;
    }
    if (equalNoCase(keyword, "COLLECTION") && depth == 0) {
        long long count = 0;
        if (const Status status = readCount(tokens, count); status != Read)
            return status;
        nextLine();
        // The members are read only to get past them; their points end here and the collection
        // gives no part.
        std::vector<std::vector<TmPoint<int>>> ignored;
        for (long long i = 0; i < count; ++i) {
            // readObject() takes its keyword from the current line, so a count larger than the
            // members left in the file has to end here.
            if (!m_hasLine)
                return Missing;
            int partMeaning = 0;
            if (const Status status = readObject(ignored, partMeaning, depth + 1); status != Read)
                return status;
        }
        return Read;
    }
    // Passing over is for the file's own objects: inside a collection an unknown keyword or a
    // further collection makes the record damaged.
    if (depth > 0 || isObjectKeyword(keyword))
        return Damaged;
    // An object this reader does not know: its lines are passed over up to the next object, so
    // that the records after it keep their attribute lines.
    g_log.warning(false, L"%hs: object %d is a '%hs', which is not imported", m_path.c_str(), m_object,
                  keyword.c_str());
    // Stops with the next known keyword as the current line, or at the end of the file.
    while (nextLine() && !isObjectKeyword(firstToken(m_reader->line()))) {
    }
    return Read;
}

bool MifParser::fail(const std::string& why)
{
    m_error = "Can't read object " + std::to_string(m_object) + " of file '" + m_path + "': " + why + ".";
    return false;
}

// The answer is about the following object: with three objects in the file the first two calls
// answer true, and the third answers false with its parts filled in. The caller has to take the
// parts before it acts on the answer. A call beyond the end answers false with no parts.
bool MifParser::next()
{
    m_parts.clear();
    if (!m_reader || !m_hasLine)
        return false;
    ++m_object;
    m_unplaced = false;
    std::vector<std::vector<TmPoint<int>>> parts;
    int meaning = 0;
    const Status status = readObject(parts, meaning, 0);
    if (status != Read) {
        setDataMeaning(0);
        // The line is copied before m_hasLine is cleared. Clearing it makes later calls answer
        // false at once until rewind() or open() starts afresh.
        const std::string line = m_hasLine ? std::string(m_reader->line()).substr(0, 80) : std::string();
        m_hasLine = false;
        return fail(status == Missing ? "the file ends within the object"
                                      : "the line '" + line + "' does not belong to the object");
    }
    setDataMeaning(meaning);
    if (m_unplaced) {
        // An object that the coordinate system cannot place has no position rather than a wrong one.
        g_log.warning(false, L"%hs: object %d has a point outside the coordinate system %hs", m_path.c_str(),
                      m_object, m_coordinator.calculateRecipe().c_str());
        parts.clear();
    }
    m_parts = std::move(parts);
    return m_hasLine;
}

// Restores the position that readHeader() left: the first object's line is current and the object
// count is 0, so messages number the objects as before.
void MifParser::rewind()
{
    if (!m_reader || m_dataStart == INT_MAX)
        return;
    m_reader->seek(m_dataStart, filedriver::fsBegin);
    m_object = 0;
    m_error.clear();
    nextLine();
}

std::string MifParser::property(int kind)
{
    if (kind == meatparser::PropertyRecipe)
        return m_coordinator.calculateRecipe();
    return MeatParser::property(kind);
}

bool MifParser::setProperty(int kind, const std::string& value)
{
    if (kind != meatparser::PropertyRecipe)
        return MeatParser::setProperty(kind, value);
    // Applies to points converted from now on; records already read keep their coordinates. For
    // the whole file it has to be set before the first next() or be followed by rewind().
    m_coordinator.setCalculateRecipe(value.c_str());
    return true;
}

} // namespace meatparser_private
