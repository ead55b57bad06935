/*
 * Builds small example files in memory: code books, hashed lookup tables, packed tables and an
 * offset list, each tagged with its fuzz target and file name. The values are chosen so that the
 * writers take their different branches, such as single, chained and oversized entries. Changing a
 * key, a modulus or a size can move entries to another branch.
 */
#include "tests/tools/tie_samples.h"

#include "tests/tools/tth_writer.h"

namespace orbisk::test::tie {

// The leading 5 must equal the longest code length below, since encodedTexts gives no code to a
// longer symbol.
CodeBook houseNumberBook()
{
    // A complete code: 4 codes of 3 bits, 4 of 4 bits, 8 of 5 bits.
    return {5,
            {{L"1", 3}, {L"2", 3}, {L" ", 3}, {L"", 3}, {L"3", 4}, {L"4", 4}, {L"5", 4}, {L"/", 4}, {L"6", 5},
             {L"7", 5}, {L"8", 5}, {L"9", 5}, {L"0", 5}, {L"a", 5}, {L"b", 5}, {L"-", 5}},
            11};
}

std::vector<std::wstring> placeNames()
{
    return {L"Krems an der Donau", L"Monaco",  L"Andorra la Vella", L"Bautzen",
            L"Sant Julià de Lòria", L"Encamp", L"Ordino",           L"Canillo",
            L"Escaldes-Engordany", L"Budyšin"};
}

CodeBook placeNamesBook() { return codeBookFor(placeNames(), 10, 8); }

std::vector<Sample> tieSamples()
{
    std::vector<Sample> samples;
    samples.push_back({"fuzz_tcb", "example.tcb", codeBookBytes({3, {{L"a", 3}, {L"b", 3}, {L"c", 2}, {L"", 1}}, 7})});
    samples.push_back({"fuzz_tcb", "house_number.tcb", codeBookBytes(houseNumberBook())});
    const std::vector<std::wstring> names = placeNames();
    const CodeBook places = placeNamesBook();
    samples.push_back({"fuzz_tcb", "place_names.tcb", codeBookBytes(places) + encodedTexts(places, names)});

    TthLayout integers;
    integers.keys = {{8, "map_id"}, {4, "sheet"}};
    integers.data = {{8, "dbs_id"}, {6, "entity"}};
    integers.payloadSize = integers.hugePayloadSize = 7;
    integers.slotCount = 5;
    integers.checkModulus = 3;
    for (std::uint32_t i = 0; i < 12; ++i)
        integers.entries.push_back({{i * 7, i % 3}, intPayload({8, 6}, {1000 + i, i})});
    // Key (7, 1) is already in the list, so it now has two payloads, and slot 3 ends up with a
    // chain of four entries.
    integers.entries.push_back({{7, 1}, intPayload({8, 6}, {2000, 1})});
    samples.push_back({"fuzz_tth", "tie_2_d2m.tth", tthFileBytes(integers)});

    TthLayout ascii;
    ascii.keys = {{8, "id"}};
    ascii.data = {{9, "code"}};
    ascii.len = ascii.payloadSize = 3;
    ascii.lenHuge = ascii.hugePayloadSize = 9;
    ascii.slotCount = 3;
    ascii.checkModulus = 5;
    // The texts run from "A" to "FFFFFF". Those of four characters or more exceed payloadSize 3
    // and go to the area for oversized entries.
    for (std::uint32_t i = 0; i < 6; ++i)
        ascii.entries.push_back({{i}, asciiPayload({std::string(i + 1, static_cast<char>('A' + i))})});
    samples.push_back({"fuzz_tth", "codes.tth", tthFileBytes(ascii)});

    const CodeBook book = houseNumberBook();
    TthLayout wide;
    wide.keys = {{8, "street"}, {2, "side"}};
    wide.data = {{10, "house_number"}};
    wide.len = wide.payloadSize = 2;
    wide.lenHuge = wide.hugePayloadSize = 8;
    wide.slotCount = 4;
    wide.checkModulus = 7;
    const wchar_t* numbers[] = {L"1", L"2a", L"13/2", L"7", L"1024b", L"9"};
    // "13/2" takes 17 bits and "1024b" 23, so both need 3 bytes, exceed payloadSize 2 and leave
    // the slots. "1" and "2a" share slot 0 and form a chain.
    for (std::uint32_t i = 0; i < std::size(numbers); ++i)
        wide.entries.push_back({{100 + i / 2, i % 2}, encodedTexts(book, {numbers[i]})});
    samples.push_back({"fuzz_tth", "tie_3_m2h.tth", tthFileBytes(wide)});

    TthTableLayout chained;
    chained.magicInstance = 1234;
    chained.mainBits = 12;
    chained.chainBits = 20;
    chained.nullValue = 0x7FF;
    // 300000 is too big for 12 bits but fits below the top bit of a 20-bit chain entry, which is
    // 524288.
    chained.values = {{5}, {10, 11, 12}, {}, {300000, 2}, {7}};
    samples.push_back({"fuzz_tth_table", "tie3dm.tth", tthTableBytes(chained)});
    TthTableLayout plain;
    plain.mainBits = 16;
    plain.nullValue = 0xFFFF;
    // No key has several values, so no chain area is written and 0xFFFE may use the top bit.
    plain.values = {{1}, {}, {3}, {0xFFFE}};
    samples.push_back({"fuzz_tth_table", "tie3md.tth", tthTableBytes(plain)});

    // The explicit lengths keep the zero bytes, at which a plain C string would end.
    std::string offsets("\xD4\xEC\x42\x42\x11\0\0\0\x0A\0\0\0\x03\0\0\0\x14\0\0\0", 20);
    offsets += std::string("\x05\0\0\0\x03\0\0\0\0\0\0\0\x03\0\0\0\x64\0\0\0\x07\0\0\0", 24);
    samples.push_back({"fuzz_tth_table", "tie3.ofs", offsets});
    return samples;
}

} // namespace orbisk::test::tie
