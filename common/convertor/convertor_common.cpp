/*
 * Keeps one table of label words for the whole process behind a mutex, and builds angle texts that
 * end in those words. localise and word take the lock themselves, and milisecondsToDegrees reaches
 * the table through hemisphereText.
 */
#include "common/convertor/convertor_common.h"

#include "common/convertor/coordinate_formatter.h"
#include "common/convertor/step_format.h"

#include <cwchar>
#include <mutex>

namespace convertor {

namespace {

struct Word {
    const wchar_t* key;
    std::wstring word;
};

// The words change while maps are made and are read by whatever thread formats a coordinate.
std::mutex g_wordsMutex;

Word g_words[] = {
    {L"west_short", L"W"},   {L"east_short", L"E"},       {L"south_short", L"S"},  {L"north_short", L"N"},
    {L"west_long", L"west"}, {L"east_long", L"east"},     {L"south_long", L"south"}, {L"north_long", L"north"},
    {L"easting", L"Easting"}, {L"northing", L"Northing"}, {L"out", L"Out of coordinate range"},
};

// Takes no lock itself: the caller must hold g_wordsMutex for as long as it uses the entry
// returned.
Word* find(const wchar_t* key)
{
    if (!key)
        return nullptr;
    for (Word& entry : g_words)
        if (std::wcscmp(entry.key, key) == 0)
            return &entry;
    return nullptr;
}

} // namespace

ConvertorCommon::~ConvertorCommon() = default;

void ConvertorCommon::localise(const wchar_t* key, const wchar_t* word)
{
    const std::lock_guard<std::mutex> lock(g_wordsMutex);
    Word* entry = find(key);
    if (entry && word)
        entry->word = std::wstring(word).substr(0, kWordLength);
}

std::wstring ConvertorCommon::word(const wchar_t* key)
{
    const std::lock_guard<std::mutex> lock(g_wordsMutex);
    // The word is copied while the lock is held, so a later localise cannot change the text a
    // caller already has.
    const Word* entry = find(key);
    return entry ? entry->word : std::wstring();
}

std::wstring ConvertorCommon::milisecondsToDegrees(double value, FormatAngle form, FormatLatLon latLon)
{
    const std::wstring text =
        convertor_private::StepFormat::angleText(value * convertor_private::kRadiansPerMillisecond, form, true);
    // An empty angle text must leave here, since hemisphereText would turn it into a lone "E" or
    // "N". A signed angle leaves here too and keeps its minus.
    if (text.empty() || (latLon != AngleLongitude && latLon != AngleLatitude))
        return text;
    return convertor_private::hemisphereText(text, latLon == AngleLatitude, TextFormShort);
}

} // namespace convertor
