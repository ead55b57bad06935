#include "kanagom/whole_serialise.h"

#include "common/exception.h"
#include "kanagom/attribute.h"
#include "kanagom/profile.h"
#include "kanagom/usr_object_loose.h"
#include "tie_base/base.h"
#include "tie_base/info_attribute.h"
#include "tie_base/pred_item.h"
#include "tie_base/proj_item.h"
#include "tie_base/query.h"
#include "tie_base/reference.h"
#include "tie_base/rel_item.h"
#include "tie_base/relation.h"
#include "tie_base/scheme.h"
#include "tie_driver/ttw/driver_ttb2w.h"

#include <algorithm>
#include <cctype>

namespace kanagom {

namespace {

const char kDriver[] = "ttb2w";
const char kSecond[] = "_2nd";
// The text column length of an attribute without a size limit.
constexpr int kDefaultTextLength = 64;

// A database with one ttb2w driver over a folder, taken down on every path.
class Tables {
public:
    Tables(const std::wstring& folder, bool discover) : m_driver(folder, discover) { m_db.registerDriver(&m_driver); }
    ~Tables() { m_db.unRegisterDriver(&m_driver); }
    Tables(const Tables&) = delete;
    Tables& operator=(const Tables&) = delete;

    tie::base& db() { return m_db; }

private:
    tie::base m_db;
    tie_engine::driverTtb2W m_driver;
};

bool isSaved(const profile& prof, int i)
{
    return prof.attrIsSerialisable(i) && wholeSerialise::k2tType(prof.attrType(i)) != tie::_notype;
}

bool isText(atTypeTag type)
{
    return type == atString || type == atWstring || type == atFilePath;
}

// The attribute of the object under the profile's name for index i; null when it has none.
const attribute* valueOf(const usrObject& object, const std::string& name)
{
    const std::map<std::string, int>& names = object.getNames();
    const auto found = names.find(name);
    return found == names.end() ? nullptr : &object.attrc(found->second);
}

// The bytes a column needs for a text value, its terminator included.
std::uint32_t bytesFor(const tie::atom& value)
{
    if (value.type() == tie::_wstring)
        return static_cast<std::uint32_t>((value.getWstring().size() + 1) * 2);
    return static_cast<std::uint32_t>(value.getString().size() + 1);
}

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

tie::aType wholeSerialise::k2tType(atTypeTag type)
{
    switch (type) {
    case atUint:
    case atEnum:
        return tie::_uint;
    case atInt:
    case atCoord:
        return tie::_int;
    case atBool:
        return tie::_char;
    case atDouble:
        return tie::_double;
    case atString:
        return tie::_string;
    case atWstring:
    case atFilePath:
        return tie::_wstring;
    default:
        return tie::_notype;
    }
}

std::vector<tie::atom> wholeSerialise::k2tValue(profile* prof, const usrObject& object)
{
    std::vector<tie::atom> row;
    for (int i = 2; i < prof->numOfAttrs(); ++i) {
        if (!isSaved(*prof, i))
            continue;
        const attribute* value = valueOf(object, prof->attrName(i));
        const attribute none;
        const attribute& a = value ? *value : none;
        switch (prof->attrType(i)) {
        case atUint:
            row.emplace_back(static_cast<int>(a.value(0u)), tie::_uint);
            break;
        case atInt:
            row.emplace_back(a.value(0), tie::_int);
            break;
        case atBool:
            row.emplace_back(a.value(false) ? 1 : 0, tie::_char);
            break;
        case atDouble:
            row.emplace_back(a.value(0.0), tie::_double);
            break;
        case atEnum: {
            // A text that is not among the valid values is saved as their count: it loads as
            // the attribute's default.
            const std::vector<std::string> valid = prof->attrValidValues(i);
            const std::string selected = a.value("");
            const auto at = std::find(valid.begin(), valid.end(), selected);
            row.emplace_back(static_cast<int>(at - valid.begin()), tie::_uint);
            break;
        }
        case atString:
            row.emplace_back(a.value(""));
            break;
        case atWstring:
        case atFilePath:
            row.emplace_back(a.value(L""));
            break;
        case atCoord: {
            const TmPoint<int> point = a.value(TmPoint<int>(0, 0));
            row.emplace_back(point.y, tie::_int);
            row.emplace_back(point.x, tie::_int);
            break;
        }
        default:
            break;
        }
    }
    return row;
}

void wholeSerialise::t2kValue(usrObjectLoose& loose, profile* prof, const std::vector<tie::atom>& row,
                              const std::vector<std::string>& columns)
{
    std::size_t at = 0;
    for (int i = 2; i < prof->numOfAttrs() && at < row.size(); ++i) {
        const atTypeTag type = prof->attrType(i);
        const std::string& name = prof->attrName(i);
        const bool used = isSaved(*prof, i) && std::find(columns.begin(), columns.end(), name) != columns.end() &&
                          row[at].type() == k2tType(type) && (type != atCoord || at + 1 < row.size());
        if (!used)
            continue;
        const tie::atom& value = row[at];
        switch (type) {
        case atUint:
            loose.attr(name.c_str()) = static_cast<unsigned>(value.getInt());
            break;
        case atInt:
            loose.attr(name.c_str()) = value.getInt();
            break;
        case atBool:
            loose.attr(name.c_str()) = value.getInt() != 0;
            break;
        case atDouble:
            loose.attr(name.c_str()) = value.getDouble();
            break;
        case atEnum: {
            // An index past the valid values (a text that was not valid) keeps the default.
            const std::vector<std::string> valid = prof->attrValidValues(i);
            const auto index = static_cast<unsigned>(value.getInt());
            if (index < valid.size()) {
                attribute& target = loose.attr(name.c_str());
                target.setAllowedValues(valid);
                target = valid[index];
            }
            break;
        }
        case atString:
            loose.attr(name.c_str()) = value.getString();
            break;
        case atWstring:
        case atFilePath:
            loose.attr(name.c_str()).setValue(value.getWstring(), type);
            break;
        case atCoord:
            ++at;
            loose.attr(name.c_str()) = TmPoint<int>(row[at].getInt(), value.getInt());
            break;
        default:
            break;
        }
        ++at;
    }
}

void wholeSerialise::save(profile* prof, const std::wstring& folder)
{
    if (!prof)
        VELM_THROW(velm::exception("wholeSerialise::save no profile"));
    const std::string relation = prof->name();

    // Every row is made before the table is: a value that cannot be saved stops the save before
    // anything is written.
    std::vector<tie::atom> rows;
    std::size_t rowCount = 0;
    for (const usrObject& object : objects()) {
        const attribute* kind = valueOf(object, "_profile");
        if (!kind || kind->type() != atString || kind->value("") != relation)
            continue;
        const std::vector<tie::atom> row = k2tValue(prof, object);
        rows.insert(rows.end(), row.begin(), row.end());
        ++rowCount;
    }

    std::vector<tie::attrInfo> columns;
    std::vector<tie::projItem> items;
    for (int i = 2; i < prof->numOfAttrs(); ++i) {
        if (!isSaved(*prof, i))
            continue;
        const atTypeTag type = prof->attrType(i);
        const std::string& name = prof->attrName(i);
        tie::attrInfo column(name, k2tType(type));
        if (isText(type)) {
            // The size limit, widened where a stored text is longer, so that no row is refused.
            const int limit = prof->attrMaxSize(i);
            std::uint32_t length = static_cast<std::uint32_t>(limit < 1 ? kDefaultTextLength : limit);
            const std::size_t place = columns.size();
            for (std::size_t r = 0; r < rowCount; ++r)
                length = std::max(length, bytesFor(rows[r * (rows.size() / rowCount) + place]));
            column.setLength(length);
        }
        columns.push_back(column);
        items.emplace_back(tie::reference(relation, name));
        if (type == atCoord) {
            columns.emplace_back(name + kSecond, tie::_int);
            items.emplace_back(tie::reference(relation, name + kSecond));
        }
    }

    Tables tables(folder, false);
    tables.db().createRelation(kDriver, relation, columns, nullptr);
    tie::query insert(&tables.db(), tie::scheme(tie::_insert, items, tie::predItem()));
    if (!insert.exec())
        VELM_THROW(velm::exception("wholeSerialise::save cannot write relation '%s'", relation.c_str()));
    if (!rows.empty())
        insert.inputArray(rows);
    insert.free(true, true);
}

bool wholeSerialise::load(profile* prof, const std::wstring& folder)
{
    if (!prof)
        return false;
    Tables tables(folder, true);
    // Table files are known under their names in lower case.
    std::string relationName = prof->name();
    tie_engine::relation* table = tables.db().rel(relationName);
    if (!table) {
        relationName = lowerCase(relationName);
        table = tables.db().rel(relationName);
    }
    if (!table)
        return false;

    std::vector<std::string> columns;
    for (const tie::attrInfo& column : table->attributes())
        columns.push_back(column.name());
    const auto typeOf = [table](const std::string& column) {
        const tie::attrInfo* found = table->attribute(column);
        return found ? found->type() : tie::_notype;
    };

    std::vector<tie::projItem> items;
    for (int i = 2; i < prof->numOfAttrs(); ++i) {
        const atTypeTag type = prof->attrType(i);
        const std::string& name = prof->attrName(i);
        if (!isSaved(*prof, i) || typeOf(name) != k2tType(type))
            continue;
        if (type == atCoord && typeOf(name + kSecond) != tie::_int)
            continue;
        items.emplace_back(tie::reference(relationName, name));
        if (type == atCoord)
            items.emplace_back(tie::reference(relationName, name + kSecond));
    }
    if (items.empty())
        return false;

    tie::query select(&tables.db(), tie::scheme({tie::relItem(relationName)}, items, tie::predItem(), tie::_cross));
    bool rows = false;
    try {
        rows = select.exec();
    } catch (const velm::exception&) {
        return false; // locked by another writer, or unreadable
    }
    // Rows join the store as they come: a failure midway keeps those read so far.
    while (rows && select.fetch()) {
        usrObjectLoose loose;
        t2kValue(loose, prof, select.output(), columns);
        append(usrObject(loose, prof));
    }
    select.free(true, true);
    return true;
}

} // namespace kanagom
