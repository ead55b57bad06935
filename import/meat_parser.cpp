/*
 * Supplies the defaults that the parsers inherit and the factory that creates a parser by kind.
 * The defaults answer from the public members, which close empties, so a parser that fills these
 * gets record count and column lookup without code of its own.
 */
#include "import/meat_parser.h"

#include "import/csv_parser.h"
#include "import/dbf_parser.h"
#include "import/mif_parser.h"
#include "import/shp_parser.h"

namespace meatparser {

namespace {

const wchar_t* meaningName(int meaning)
{
    switch (meaning) {
    case 1: return L"text";
    case 2: return L"icon";
    case 3: return L"line";
    case 4: return L"area";
    default: return L"unsupported";
    }
}

} // namespace

MeatParser::~MeatParser() = default;

void MeatParser::close()
{
    m_parts.clear();
    m_values.clear();
    m_attributes.clear();
    m_columns.clear();
    m_header.clear();
    m_error.clear();
    m_warning.clear();
    // -1 means unknown, as 0 is a valid count; property then answers with empty text.
    m_recordCount = -1;
}

std::string MeatParser::property(int kind)
{
    if (kind == PropertyRecordCount && m_recordCount >= 0)
        return std::to_string(m_recordCount);
    return std::string();
}

// Refuses every property; a parser that takes settings overrides this.
bool MeatParser::setProperty(int, const std::string&)
{
    return false;
}

int MeatParser::columnIndex(const std::wstring& name)
{
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].name == name)
            return static_cast<int>(i);
    return -1;
}

void MeatParser::setDataMeaning(int meaning)
{
    const wchar_t* name = meaningName(meaning);
    auto found = m_attributes.find(AttributeMeaning);
    // Names are compared, not numbers, so two different unsupported meanings in a row count as no
    // change and keep the attributes.
    if (found == m_attributes.end() || found->second != name)
        m_attributes.clear();
    m_attributes[AttributeMeaning] = name;
}

std::unique_ptr<MeatParser> createParser(unsigned kind)
{
    switch (kind) {
    case ParserCsv: return std::make_unique<meatparser_private::CsvParser>();
    case ParserDbf: return std::make_unique<meatparser_private::DbfParser>();
    case ParserMid: return std::make_unique<meatparser_private::MidParser>();
    case ParserMif: return std::make_unique<meatparser_private::MifParser>();
    case ParserShp: return std::make_unique<meatparser_private::ShpParser>();
    default: return nullptr;
    }
}

std::wstring columnName(const std::wstring& name)
{
    return name.substr(0, ColumnInfo::kMaxName);
}

} // namespace meatparser
