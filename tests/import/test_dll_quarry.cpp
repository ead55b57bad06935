// The deliverable as the program loads it: every symbol it needs resolves, and it shows nothing
// of its copies of the common library and the engines (its own log among them) to the host.

#include "tests/support/test_support.h"

#include <dlfcn.h>
#include <elf.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

// The names of the symbols the shared library defines in its dynamic symbol table.
std::set<std::string> exportedNames(const std::string& bytes)
{
    std::set<std::string> names;
    if (bytes.size() < sizeof(Elf64_Ehdr) || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0)
        return {"(not an ELF file)"};
    Elf64_Ehdr header;
    std::memcpy(&header, bytes.data(), sizeof header);
    const auto section = [&](std::size_t i) {
        Elf64_Shdr s;
        std::memcpy(&s, bytes.data() + header.e_shoff + i * header.e_shentsize, sizeof s);
        return s;
    };
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr symbols = section(i);
        if (symbols.sh_type != SHT_DYNSYM)
            continue;
        const Elf64_Shdr strings = section(symbols.sh_link);
        for (std::size_t k = 0; k < symbols.sh_size / sizeof(Elf64_Sym); ++k) {
            Elf64_Sym symbol;
            std::memcpy(&symbol, bytes.data() + symbols.sh_offset + k * sizeof symbol, sizeof symbol);
            const int binding = ELF64_ST_BIND(symbol.st_info);
            if (symbol.st_shndx != SHN_UNDEF && (binding == STB_GLOBAL || binding == STB_WEAK))
                names.insert(bytes.data() + strings.sh_offset + symbol.st_name);
        }
    }
    return names;
}

} // namespace

TEST(DllQuarry, LoadsAndShowsOnlyItsEntryPoints)
{
    void* library = dlopen(ORBISK_QUARRY_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    dlclose(library);
    for (const std::string& name : exportedNames(orbisk::test::readFile(ORBISK_QUARRY_FILE)))
        EXPECT_TRUE(name == "runDigger" || name == "diggerDataVersion") << name << " is visible to the host";
}
