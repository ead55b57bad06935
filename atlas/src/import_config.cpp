/*
 * Holds the settings of a data import and moves them between memory and a "/settings/import"
 * document. load() starts from the defaults of clear() and then reads the elements, while save()
 * writes the same names back, so both must change together. Text that must not reach the disk, the
 * passwords in the connection text, is taken out on the way into the document; the object itself
 * keeps it. processStyles() is a separate step that derives the names of the copied pictures from
 * the default style's original picture.
 */
#include "atlas/import_config.h"

#include "common/data_version.h"
#include "common/filedriver/file_op.h"
#include "common/log_file.h"
#include "common/number.h"
#include "common/tokenizer.h"
#include "common/transcoder.h"
#include "common/xpath_node.h"

#include <climits>
#include <cwctype>

using velm::WNumber;

namespace {

struct MeaningText {
    const wchar_t* text;
    std::uint32_t flag;
};
// Links each word in the file to its bit in a column's meaning. The order here is also the order
// in which printMeaning() lists the words.
const MeaningText kMeanings[] = {{L"pcd", ImportColumn::MeaningPostcode},
                                 {L"x", ImportColumn::MeaningX},
                                 {L"y", ImportColumn::MeaningY},
                                 {L"icon", ImportColumn::MeaningIcon}};

// Combines the comma-separated words into one set of bits, so "x,icon" gives MeaningX |
// MeaningIcon. A word must match exactly, unknown words are skipped, and a repeated word changes
// nothing.
std::uint32_t parseMeaning(const std::wstring& text)
{
    std::uint32_t flags = 0;
    for (const std::wstring& piece : velm::WTokenizer(text, L",", false)) {
        for (const MeaningText& meaning : kMeanings) {
            if (piece == meaning.text)
                flags |= meaning.flag;
        }
    }
    return flags;
}

// The reverse of parseMeaning(), always in table order: "y,x" read and printed again becomes
// "x,y". No known bit gives an empty text, which save() takes as a sign to write no element.
std::wstring printMeaning(std::uint32_t flags)
{
    std::wstring text;
    for (const MeaningText& meaning : kMeanings) {
        if ((flags & meaning.flag) != 0)
            text += (text.empty() ? L"" : L",") + std::wstring(meaning.text);
    }
    return text;
}

// An empty text stands for a missing limit and gives the caller's fallback; any other text is
// converted as a number.
std::int32_t scale(const std::wstring& text, std::int32_t missing)
{
    return text.empty() ? missing : WNumber::toInt(text);
}

// Empties the value of every "key=value" piece of a connection text whose key is one of the
// password keys, in any letter case.
std::wstring withoutPasswordPieces(const std::wstring& connection)
{
    std::wstring result;
    std::size_t start = 0;
    // The comparison includes the end so that an empty last piece is visited too. For "a;" the
    // second round starts at 2, adds nothing, and moves the start to 3, which ends the loop.
    while (start <= connection.size()) {
        std::size_t end = connection.find(L';', start);
        if (end == std::wstring::npos)
            end = connection.size();
        std::wstring piece = connection.substr(start, end - start);
        const std::size_t equals = piece.find(L'=');
        if (equals != std::wstring::npos) {
            // Trimming and lower-casing work on a copy of the key, so the piece keeps its own
            // spelling: "DSN=a; PWD=b" becomes "DSN=a; PWD=".
            std::wstring key = piece.substr(0, equals);
            while (!key.empty() && key.front() == L' ')
                key.erase(0, 1);
            while (!key.empty() && key.back() == L' ')
                key.pop_back();
            for (wchar_t& c : key)
                c = static_cast<wchar_t>(std::towlower(c));
            if (key == L"pwd" || key == L"password")
                piece.erase(equals + 1);
        }
        result += piece;
        // A semicolon is put back only where one stood, so a text without a final one does not
        // gain it.
        if (end < connection.size())
            result += L';';
        start = end + 1;
    }
    return result;
}

} // namespace

ImportConfig::ImportConfig()
{
    clear();
}

std::wstring ImportConfig::defaultImage()
{
    return L"select_image";
}

// Resets everything except the scale limits of the default style, which clearStyles() carries
// over.
void ImportConfig::clear()
{
    m_purpose = IdMapGenerator::PurposeImport;
    m_version = static_cast<std::int32_t>(velm::getCurrentImportDataVersion());
    m_id.clear();
    m_name.clear();
    m_driver.clear();
    m_openConfig.clear();
    m_coordinateRecipe.clear();
    m_packed = true;
    m_firstRow = FirstRowGuessed;
    m_codePage.clear();
    clearStyles();
    m_columns.clear();
}

void ImportConfig::clearStyles()
{
    // The new style is built from the old one's limits before it replaces it, so the scale range
    // the user works with outlives the reset of the pictures.
    m_defaultStyle = ImportStyle(ImportStyle::ObjectIcon, m_defaultStyle.minScale(), m_defaultStyle.maxScale());
    m_defaultStyle.set(ImportStyle::ParamFileOriginal, defaultImage());
    m_defaultStyle.set(ImportStyle::ParamFileCopied, std::wstring());
    m_styles.clear();
}

// Names every copied picture after the default style's original, not after the style's own. With
// the original "pin.png", the default becomes "pin [default].png" and a style whose value gives
// "3" becomes "pin [style 3].png".
void ImportConfig::processStyles()
{
    const filedriver::FilePath original(m_defaultStyle.value(ImportStyle::ParamFileOriginal));
    std::wstring base = original.extractFileName(true);
    // Cuts a mark left by an earlier run, so that "pin [default].png" used as the original does
    // not grow a second mark.
    if (const std::size_t mark = base.rfind(L" ["); mark != std::wstring::npos)
        base.erase(mark);
    // The text after the last "." of the whole path, empty when there is none.
    const std::wstring extension = original.extractFileExtension();
    m_defaultStyle.set(ImportStyle::ParamFileCopied, base + L" [default]." + extension);
    for (ImportStyle& style : m_styles) {
        const std::wstring value = filedriver::FileOp::suggestFileName(style.distinctStyle(), false);
        style.set(ImportStyle::ParamFileCopied, base + L" [style " + value + L"]." + extension);
    }
}

// Takes the first match below the node. A missing element and an empty one look the same to the
// caller.
std::wstring ImportConfig::_get(const beacon::XPathNode& node, const wchar_t* name)
{
    const std::vector<beacon::XPathNode> found = node.evaluate(name);
    return found.empty() ? std::wstring() : found.front().value();
}

beacon::XPathNode ImportConfig::_add(beacon::XPathNode& node, const wchar_t* name, const std::wstring& text)
{
    beacon::XPathNode child = node.addChild(name);
    if (!text.empty())
        child.setValue(text);
    return child;
}

// A document without an import element leaves the defaults from clear() in place and is not
// reported.
void ImportConfig::load(const filedriver::FilePath& path)
{
    clear();
    const beacon::XPathNode document(path.c_str(), beacon::XPathNode::FromFile);
    const std::vector<beacon::XPathNode> imports = document.evaluate(L"/settings/import");
    if (imports.empty())
        return;
    const beacon::XPathNode& import = imports.front();

    m_purpose = static_cast<IdMapGenerator::SheetPurpose>(
        velm::Tuple::parseValue(IdMapGenerator::SheetPurposeTuple, _get(import, L"purpose")));
    m_version = WNumber::toInt(_get(import, L"version"));
    m_id = _get(import, L"id");
    m_name = _get(import, L"name");
    m_driver = velm::Transcoder::codepage(_get(import, L"driver"));
    m_openConfig = _get(import, L"open_config");
    m_coordinateRecipe = velm::Transcoder::codepage(_get(import, L"coordinate_recipe"));
    // A missing element keeps the true set by clear(), so it must not go through the conversion.
    if (const std::wstring packed = _get(import, L"packed"); !packed.empty())
        m_packed = WNumber::toBool(packed);
    const std::wstring firstRow = _get(import, L"first_row");
    // Any other text, including a missing element, means that the first row is to be guessed;
    // save() relies on this and writes nothing in that case.
    m_firstRow = firstRow == L"names" ? FirstRowNames : firstRow == L"data" ? FirstRowData : FirstRowGuessed;
    m_codePage = velm::Transcoder::codepage(_get(import, L"code_page"));

    // A copied picture is one of the data set's own files: only its bare name counts, so a
    // crafted file cannot lead the drawers out of the data set's folder.
    const auto copiedName = [](const beacon::XPathNode& node) {
        return filedriver::FilePath(_get(node, L"file_copied")).extractFileName(false);
    };
    const std::vector<beacon::XPathNode> defaults = import.evaluate(L"icon_default");
    // Without this element the style made by clearStyles() stays. With it, a missing lower limit
    // becomes 0 and a missing upper limit INT_MAX, so the range is open.
    if (!defaults.empty()) {
        const beacon::XPathNode& node = defaults.front();
        m_defaultStyle = ImportStyle(ImportStyle::ObjectIcon, std::wstring(), 0, scale(_get(node, L"min_scale"), 0),
                                     scale(_get(node, L"max_scale"), INT_MAX));
        m_defaultStyle.set(ImportStyle::ParamFileOriginal, _get(node, L"file_original"));
        m_defaultStyle.set(ImportStyle::ParamFileCopied, copiedName(node));
    }
    // Counts up before use, so styled icons get 1, 2, 3 in document order, while the default style
    // has 0. The number is not saved, which makes the order of the elements significant.
    std::uint16_t index = 0;
    for (const beacon::XPathNode& node : import.evaluate(L"icon_styled")) {
        ImportStyle style(ImportStyle::ObjectIcon, _get(node, L"value"), ++index, scale(_get(node, L"min_scale"), 0),
                          scale(_get(node, L"max_scale"), INT_MAX));
        style.set(ImportStyle::ParamFileOriginal, _get(node, L"file_original"));
        style.set(ImportStyle::ParamFileCopied, copiedName(node));
        m_styles.push_back(style);
    }
    for (const beacon::XPathNode& node : import.evaluate(L"column")) {
        ImportColumn column;
        column.name = _get(node, L"name");
        column.displayName = _get(node, L"display_name");
        // A column without a display name shows its own name, so later code need not check for an
        // empty one.
        if (column.displayName.empty())
            column.displayName = column.name;
        column.meaning = parseMeaning(_get(node, L"meaning"));
        column.storedInTable = WNumber::toBool(_get(node, L"stored_in_table"));
        column.visibleOnMap = WNumber::toBool(_get(node, L"visible_on_map"));
        column.originalColumn = WNumber::toInt(_get(node, L"original_column"));
        m_columns.push_back(column);
    }
}

bool ImportConfig::save(const filedriver::FilePath& path) const
{
    beacon::XPathNode document(L"settings", beacon::XPathNode::NewDocument);
    beacon::XPathNode settings = document.evaluate(L"/settings").at(0);
    beacon::XPathNode import = _add(settings, L"import", std::wstring());
    _add(import, L"purpose", velm::Tuple::printValue(IdMapGenerator::SheetPurposeTuple, m_purpose));
    _add(import, L"version", WNumber::toWstring(m_version));
    _add(import, L"id", m_id);
    _add(import, L"name", m_name);
    _add(import, L"driver", velm::Transcoder::unicode(m_driver));
    // The driver decides how the connection text is cleaned, so both members must belong to the
    // same source when saving.
    _add(import, L"open_config", withoutPassword(m_driver, m_openConfig));
    _add(import, L"coordinate_recipe", velm::Transcoder::unicode(m_coordinateRecipe));
    _add(import, L"packed", WNumber::toCWstring(m_packed));
    // The guessed state has no word of its own; the absent element is what load() turns back into
    // it.
    if (m_firstRow != FirstRowGuessed)
        _add(import, L"first_row", m_firstRow == FirstRowNames ? L"names" : L"data");
    if (!m_codePage.empty())
        _add(import, L"code_page", velm::Transcoder::unicode(m_codePage));

    // Shared by the default and the styled icons so that both have the same child elements. The
    // style's value is written outside it, because only styled icons have one.
    const auto addStyle = [](beacon::XPathNode& node, const ImportStyle& style) {
        _add(node, L"file_original", style.value(ImportStyle::ParamFileOriginal));
        _add(node, L"file_copied", style.value(ImportStyle::ParamFileCopied));
        _add(node, L"min_scale", WNumber::toWstring(style.minScale()));
        _add(node, L"max_scale", WNumber::toWstring(style.maxScale()));
    };
    beacon::XPathNode defaults = _add(import, L"icon_default", std::wstring());
    addStyle(defaults, m_defaultStyle);
    for (const ImportStyle& style : m_styles) {
        beacon::XPathNode node = _add(import, L"icon_styled", std::wstring());
        _add(node, L"value", style.distinctStyle());
        addStyle(node, style);
    }
    for (const ImportColumn& column : m_columns) {
        beacon::XPathNode node = _add(import, L"column", std::wstring());
        _add(node, L"name", column.name);
        _add(node, L"display_name", column.displayName);
        if (const std::wstring meaning = printMeaning(column.meaning); !meaning.empty())
            _add(node, L"meaning", meaning);
        _add(node, L"stored_in_table", WNumber::toCWstring(column.storedInTable));
        _add(node, L"visible_on_map", WNumber::toCWstring(column.visibleOnMap));
        _add(node, L"original_column", WNumber::toWstring(column.originalColumn));
    }

    // Written beside the older file and put in its place only when complete.
    if (!document.saveDocument(path.c_str())) {
        g_log.error(false, L"ImportConfig: can't save file '%ls'", path.c_str());
        return false;
    }
    return true;
}

// Returns a copy fit for saving. The search from position 0 is a prefix test: for drivers whose
// name begins with "VELM" the text is passed through unchanged.
std::wstring ImportConfig::withoutPassword(const std::string& driver, const std::wstring& openConfig)
{
    if (driver.rfind("VELM", 0) == 0)
        return openConfig;
    velm::WTokenizer fields(openConfig, L",", true);
    if (fields.size() != 6)
        return openConfig;
    // The first field is a list of "key=value" pieces and loses just the password values; the
    // fifth is emptied as a whole. Its place remains, so the text still has six fields:
    // "DSN=a;PWD=b,t,u,v,w,x" becomes "DSN=a;PWD=,t,u,v,,x".
    fields[0] = withoutPasswordPieces(fields[0]);
    fields[4].clear();
    // Joins with a comma before every field but the first, which keeps the emptied field visible
    // as two commas in a row.
    std::wstring result;
    for (std::size_t i = 0; i < fields.size(); ++i)
        result += (i == 0 ? L"" : L",") + fields[i];
    return result;
}
