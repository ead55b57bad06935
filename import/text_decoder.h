#pragma once

// Decodes the 8-bit texts of dBASE tables into wide text by their code page: the name in a ".cpg"
// file beside the table, else the table's language driver byte. A table that names no code page
// is read as UTF-8 when its bytes are valid UTF-8, else as Windows-1252.

#include <iconv.h>

#include <string>

namespace meatparser_private {

class TextDecoder {
public:
    TextDecoder() = default;
    ~TextDecoder();
    TextDecoder(const TextDecoder&) = delete;
    TextDecoder& operator=(const TextDecoder&) = delete;

    // Prepares for shapelib's name of a table's code page ("LDID/87", or the text of the ".cpg"
    // file, or empty); false, with the reason, for a code page this system cannot decode.
    bool setCodePage(const std::string& shapelibName, std::string& reason);
    // False for bytes that are not text of the code page.
    bool decode(const std::string& bytes, std::wstring& text) const;
    // The iconv name in use; empty for "UTF-8, else Windows-1252".
    const std::string& name() const { return m_name; }

private:
    void free();

    std::string m_name;
    iconv_t m_handle = reinterpret_cast<iconv_t>(-1);
    iconv_t m_fallback = reinterpret_cast<iconv_t>(-1);
};

// Whether shapelib's name of a table's code page (see setCodePage) is empty or a name at all: a
// short word of letters, digits, spaces, dots, dashes, underscores and slashes.
bool namesCodePage(const std::string& shapelibName);

// The characters of the 256 bytes of an 8-bit code page (an iconv name such as "CP1252"), a byte
// that names none giving "?"; false for a name that is no 8-bit code page keeping the ASCII
// characters as they are.
bool singleByteTable(const std::string& codePage, std::wstring& table);

// The 8-bit code pages a text table may be read in, the default first: iconv name and caption.
struct TextCodePage {
    const char* name;
    const char* caption;
};
extern const TextCodePage kTextCodePages[];
extern const int kTextCodePageCount;
// The caption of a code page of the list, or the name itself.
std::string codePageCaption(const std::string& name);

} // namespace meatparser_private
