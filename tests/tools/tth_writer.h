#pragma once

// Lays out lookup-table files (".tth", magic 0x42423234) and TTH tables (magic 0x4242ECD5) byte
// for byte from a description, for the readers' tests: string payloads, huge entries, chosen
// moduli and damaged files. Lookup tables of integers are written by the system's own writer,
// tie_engine::TthFileIntCreate.
//
// Lookup-table files: a 48-byte header, 65-byte column descriptions (key columns first), the
// slot area, the chain area (one spare item with the first flag set after the last chain) and
// the worst-case items. Keys are packed into 64 bits by their columns' widths; slot = packed
// value modulo the slot count, check = packed value modulo the check modulus. A slot with one
// entry holds it directly, a slot with more links to a chain sorted by check. Keys with an entry
// too long for the normal payload, and keys whose slot and check are taken by an earlier key,
// become worst-case items.
//
// TTH tables: a 34-byte header, the main area of pair-packed entries and, when any key has
// several values, the chain area (flagged first entries, one flagged entry after the last chain).

#include <cstdint>
#include <string>
#include <vector>

namespace orbisk::test::tie {

struct TthColumn {
    std::uint8_t type;
    std::string name;
};

// One entry: the key's parts and the payload bytes (the encoded values of all data columns).
struct TthEntry {
    std::vector<std::uint32_t> key;
    std::string payload;
};

struct TthLayout {
    std::vector<TthColumn> keys;
    std::vector<TthColumn> data;
    std::uint16_t len = 0;     // header offset 8 (string files)
    std::uint16_t lenHuge = 0; // header offset 10 (string files)
    std::uint32_t payloadSize = 0;     // normal payload area
    std::uint32_t hugePayloadSize = 0; // payload area of worst-case items
    std::uint32_t slotCount = 1;
    std::uint8_t checkModulus = 1;
    std::vector<TthEntry> entries; // a key's entries keep their order
};

std::string tthFileBytes(const TthLayout& layout);

// Payloads of the integer and ASCII kinds, written independently of the engine's parsers.
std::string intPayload(const std::vector<std::uint8_t>& types, const std::vector<std::uint32_t>& values);
std::string asciiPayload(const std::vector<std::string>& values);
// The bytes a value of this column type takes in a key or an integer payload.
unsigned columnWidth(std::uint8_t type);
std::uint64_t packedKey(const std::vector<TthColumn>& keys, const std::vector<std::uint32_t>& parts);

struct TthTableLayout {
    std::uint32_t magicInstance = 0;
    std::uint8_t mainBits = 16;
    std::uint8_t chainBits = 16; // used only when a key has several values
    std::uint32_t nullValue = 0;
    std::vector<std::vector<std::uint32_t>> values; // per key 0 .. n-1; empty: the null value
};

std::string tthTableBytes(const TthTableLayout& layout);
// Entries packed in pairs of the given width.
std::string packedEntries(unsigned bits, const std::vector<std::uint32_t>& entries);

} // namespace orbisk::test::tie
