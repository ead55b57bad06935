// Imports feed the text and CSV readers with the user's own files: whatever the bytes, every line
// must be read, every field must end, and the tokenizers must walk each line to its end.
//
// Input: one byte that picks the field separator, then the file.

#include "common/exception.h"
#include "common/filedriver/file_driver.h"
#include "common/filedriver/line_tokens.h"
#include "common/filedriver/text_reader.h"
#include "fuzz/tie/fuzz_input.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void readFields(const std::wstring& path, char separator)
{
    filedriver::FileDriver file(path, filedriver::fmRead);
    const int length = file.length();
    for (;;) {
        const int before = file.tell();
        bool lineGoesOn = false;
        file.readCSVstringFromUTF8(lineGoesOn, separator);
        if (file.tell() >= length && !lineGoesOn)
            return;
        // A field that takes no byte before the end would be read for ever.
        check(file.tell() > before);
    }
}

// Walks the line token by token, as the import's readers do.
void walkTokens(const char* line)
{
    char token[64];
    const char* position = line;
    const char* const end = line + std::strlen(line);
    while (const char* next = filedriver::nextToken(position, token, sizeof(token))) {
        check(next <= end && std::strlen(token) <= sizeof(token) - 2);
        // Only a bracket ends a token before it begins; the readers step over brackets.
        if (next == position) {
            check(*next == '(' || *next == ')');
            ++next;
        }
        position = next;
        if (*position == '\0')
            break;
    }
    int i = 0;
    unsigned u = 0;
    double d = 0;
    float f = 0;
    char c = 0;
    filedriver::nextInt(line, &i);
    filedriver::nextUint(line, &u);
    filedriver::nextDouble(line, &d);
    filedriver::nextFloat(line, &f);
    filedriver::nextChar(line, &c);
    filedriver::nextToken(line, nullptr, 8);
    filedriver::nextToken(line, token, 1);
}

void readLines(const std::wstring& path, std::size_t size)
{
    filedriver::TextReader reader(path);
    char name[16];
    char kind = 0;
    int number = 0;
    double x = 0, y = 0;
    float z = 0;
    for (std::size_t lines = 0; reader.readLine(); ++lines) {
        check(lines <= size && std::strlen(reader.line()) < filedriver::TextReader::kLineSize);
        walkTokens(reader.line());
        reader.lineStartsWith("Pline");
        reader.scanLine("%s %d %lf %lf", name, static_cast<unsigned>(sizeof(name)), &number, &x, &y);
        reader.scanLine("%c (%lf %lf) %f", &kind, &x, &y, &z);
        reader.scanLine("%s,%s", nullptr, 0u, name, static_cast<unsigned>(sizeof(name)));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const char separator = ",;\t|"[data[0] % 4];
    const std::wstring path = orbisk::fuzz::inputFile(data + 1, size - 1, "text");
    try {
        readFields(path, separator);
        readLines(path, size);
    } catch (const velm::exception&) {
    }
    return 0;
}
