// Configuration readers take typed values out of documents that people edit, and turn texts into
// enumerated values with StrParseTuple tables: whatever the document and the paths, every typed
// read gives a value, its default or "Can't read.", never a crash.
//
// Input: a path, a line break, then the document.

#include "beacon/doc.h"
#include "beacon/r_operator.h"
#include "common/exception.h"
#include "common/tuple.h"
#include "common/unicode.h"
#include "fuzz/tie/fuzz_input.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>

namespace {

constexpr velm::StrParseTuple kUnits[] = {
    {L"units", 1}, {L"km", 1}, {L"mi", 2}, {L"nmi", 3}, {L"", 4}, {L"KM", 5}, {nullptr, 0},
};

template <class T> void readAs(const beacon::ROperator& cursor, const wchar_t* path)
{
    cursor.read(path, T{}, std::nothrow);
    try {
        cursor.read(path, T{});
    } catch (const velm::exception&) {
    }
}

void readEverything(const beacon::ROperator& cursor, const wchar_t* path)
{
    readAs<unsigned long long>(cursor, path);
    readAs<long long>(cursor, path);
    readAs<std::wstring>(cursor, path);
    readAs<float>(cursor, path);
    readAs<double>(cursor, path);
    readAs<unsigned long>(cursor, path);
    readAs<long>(cursor, path);
    readAs<unsigned int>(cursor, path);
    readAs<int>(cursor, path);
    readAs<unsigned short>(cursor, path);
    readAs<short>(cursor, path);
    const std::wstring text = cursor.read(path, std::nothrow);
    velm::Tuple::printValue(kUnits, velm::Tuple::parseValue(kUnits, text));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t lineEnd = input.find('\n');
    if (lineEnd == std::string_view::npos)
        return 0;
    const std::wstring path = velm::unicode::fromUtf8(input.substr(0, lineEnd));
    const std::wstring file = orbisk::fuzz::inputFile(data + lineEnd + 1, size - lineEnd - 1, "settings.xml");
    beacon::Doc doc;
    try {
        doc.init(file.c_str());
    } catch (const velm::exception&) {
        return 0;
    }
    beacon::ROperator cursor(&doc, path.c_str());
    readEverything(cursor, nullptr);
    readEverything(cursor, L"*");
    for (int step = 0; step < 16 && cursor.isValid(); ++step) {
        readEverything(cursor, path.c_str());
        const beacon::ROperator child(cursor, L"*");
        readEverything(child, nullptr);
        cursor.next();
    }
    return 0;
}
