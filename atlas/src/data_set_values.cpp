/*
 * Fills one flat record from either of two sources, a packed archive's header map or the "/atlas"
 * part of an identifier document, so that callers need not care which one a data set has. Both
 * routes turn the purpose word into its enum value through the table that IdMapGenerator also
 * writes with. The sheet id and boundary come from the archive header or from a single sheet
 * element, so fromIdFile() leaves both at their defaults.
 */
#include "atlas/src/data_set_values.h"

#include "beacon/doc.h"
#include "beacon/r_operator.h"
#include "common/filedriver/velm_archive.h"
#include "common/log_file.h"
#include "common/number.h"
#include "common/transcoder.h"

#include <new>

namespace atlas_data_set {

namespace {

IdMapGenerator::SheetPurpose purposeOf(const std::wstring& text)
{
    return static_cast<IdMapGenerator::SheetPurpose>(velm::Tuple::parseValue(IdMapGenerator::SheetPurposeTuple, text));
}

TmRect<int> boundaryOf(const std::wstring& text)
{
    return TmRect<int>(velm::Transcoder::codepage(text).c_str());
}

Values atlasValues(const beacon::ROperator& atlas)
{
    Values values;
    values.dataVersion = atlas.read(L"data_version", 0u, std::nothrow);
    // The cast keeps the low eight bits only, so 300 would be stored as 44.
    values.vendorId = static_cast<std::uint8_t>(atlas.read(L"data_vendor_id", 0, std::nothrow));
    values.version = atlas.read(L"version", std::wstring(L"nodate"), std::nothrow);
    values.purposeText = atlas.read(L"purpose", std::nothrow);
    values.purpose = purposeOf(values.purposeText);
    return values;
}

} // namespace

Values fromArchive(const filedriver::FilePath& archive)
{
    const filedriver::VelmArchive::Properties header = filedriver::VelmArchive::readAdditionalHeader(archive);
    // Looks up with find() because the header is const and a missing key must give an empty text.
    const auto get = [&header](const wchar_t* key) {
        const auto found = header.find(key);
        return found == header.end() ? std::wstring() : found->second;
    };
    Values values;
    values.fromArchive = true;
    values.sheetId = get(L"sheet_id");
    values.dataVersion = velm::WNumber::toUnsignedInt(get(L"data_version"));
    values.vendorId = static_cast<std::uint8_t>(velm::WNumber::toUnsignedInt(get(L"data_vendor_id")));
    values.version = get(L"version");
    values.purposeText = get(L"purpose");
    values.purpose = purposeOf(values.purposeText);
    values.boundary = boundaryOf(get(L"boundary"));
    return values;
}

Values fromIdFile(const filedriver::FilePath& file)
{
    beacon::Doc document;
    document.init(file.c_str());
    return atlasValues(beacon::ROperator(&document, L"/atlas"));
}

std::vector<Values> fromIdFileSheets(const filedriver::FilePath& file)
{
    beacon::Doc document;
    document.init(file.c_str());
    // The values shared by the whole file are read once and copied into each sheet's record below.
    // The document must outlive both operators, which hold its address.
    const Values common = atlasValues(beacon::ROperator(&document, L"/atlas"));
    std::vector<Values> result;
    beacon::ROperator sheets(&document, L"/atlas/sheet");
    // The check comes before the do loop because the loop reads a sheet before it asks for the
    // next; a file without sheets gives an empty vector.
    if (sheets.isValid()) {
        do {
            Values values = common;
            values.sheetId = sheets.read(L"id");
            values.boundary = boundaryOf(sheets.read(L"boundary", std::nothrow));
            result.push_back(values);
        } while (sheets.next());
    }
    return result;
}

void logValues(const Values& values, const filedriver::FilePath& folder)
{
    // The vendor id is widened to unsigned to match %u. The purpose text appears only in the line
    // for identifier files.
    if (values.fromArchive)
        g_log.info(false, L"MCA-composer: sheet '%ls', data '%ls', data version %u, vendor %u, version '%ls'",
                   values.sheetId.c_str(), folder.c_str(), values.dataVersion, unsigned(values.vendorId),
                   values.version.c_str());
    else
        g_log.info(false,
                   L"Composer: sheet '%ls', data '%ls', data version %u, vendor %u, version '%ls', purpose '%ls'",
                   values.sheetId.c_str(), folder.c_str(), values.dataVersion, unsigned(values.vendorId),
                   values.version.c_str(), values.purposeText.c_str());
}

} // namespace atlas_data_set
