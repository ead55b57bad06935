/*
 * Turns an XML list of code lengths and their symbols into a binary table file. Once the limits
 * are checked, a header with zero counts is written to hold its place, followed by one extra
 * number and the symbols in document order. Symbols are counted while they are written, so the
 * header is written a second time over the first. The commit comes last, after the final header.
 */
#include "tie_deps/hcb2tcb.h"

#include "beacon/doc.h"
#include "beacon/r_operator.h"
#include "common/build_clock.h"
#include "common/date_time.h"
#include "common/exception.h"
#include "common/filedriver/atomic_file.h"
#include "tie_deps/src/xml_walk.h"

#include <array>
#include <cstdint>
#include <cwchar>
#include <memory>
#include <random>

namespace tie_deps {

namespace {

constexpr std::uint32_t kMagic = 0x424220CB;
// The header holds count slots for code lengths 0 to 31.
constexpr unsigned kMaxCodeLength = 31;

// Seeks to the start itself, so a second call overwrites the first header in place. The field
// sizes do not depend on the values, so what follows the header stays intact.
void writeHeader(const filedriver::FileDriver& file, std::uint8_t maxLength, std::uint32_t symbols,
                 const std::array<std::uint16_t, 32>& counts)
{
    file.seek(0, filedriver::fsBegin);
    file.writeUint(kMagic);
    file.writeUbyte(maxLength);
    file.writeUint(symbols);
    for (std::uint16_t count : counts)
        file.writeUshort(count);
}

} // namespace

void Hcb2Tcb::convert(const std::wstring& xmlPath, const std::wstring& tcbPath)
{
    const std::unique_ptr<beacon::Doc> doc(beacon::Doc::createDoc(beacon::XmlDocument));
    doc->init(xmlPath.c_str());

    if (readRequired(*doc, L"/version") != L"1")
        VELM_THROW(velm::exception("Hcb2Tcb::convert version not supported file='%ls'", xmlPath.c_str()));
    const std::uint8_t maxLength =
        static_cast<std::uint8_t>(std::wcstoul(readRequired(*doc, L"/bits").c_str(), nullptr, 10));
    // Text that does not start with a number also parses as 0 and is refused here.
    if (maxLength == 0)
        VELM_THROW(
            velm::exception("Hcb2Tcb::convert cannot create with max. codelength == 0 file='%ls'", xmlPath.c_str()));
    // Longer codes or more groups than code lengths would write counts beyond the header.
    if (maxLength > kMaxCodeLength)
        VELM_THROW(velm::exception("Hcb2Tcb::convert max. codelength %u exceeds %u file='%ls'", unsigned(maxLength),
                                   kMaxCodeLength, xmlPath.c_str()));
    unsigned groups = 0;
    forEachNode(*doc, L"/length", [&](const beacon::ROperator&) { ++groups; });
    if (groups > maxLength)
        VELM_THROW(velm::exception("Hcb2Tcb::convert %u code lengths exceed max. codelength %u file='%ls'", groups,
                                   unsigned(maxLength), xmlPath.c_str()));

    // The new file replaces the old only once complete; a failure leaves no file behind.
    filedriver::AtomicFile target{filedriver::FilePath(tcbPath)};
    const filedriver::FileDriver& file = target.file();
    std::array<std::uint16_t, 32> counts{};
    std::uint32_t symbols = 0;
    writeHeader(file, maxLength, symbols, counts);
    std::minstd_rand random(velm::DateTime::clockMiliseconds() + 1);
    // Lies between header and symbols, where the second writeHeader does not reach it. Without a
    // fixed value for the path it is a random number from 0 to 32767.
    file.writeUint(velm::fixedFileInstance(tcbPath).value_or(static_cast<std::uint32_t>(random() % 32768)));

    // The first group holds the longest codes and each later one codes a bit shorter: with
    // maxLength 3, three groups fill counts[3], counts[2] and counts[1]. The check on groups keeps
    // length at 1 or more while symbols are counted.
    unsigned length = maxLength;
    forEachNode(*doc, L"/length", [&](const beacon::ROperator& group) {
        bool ended = false;
        forEachChild(group, L"*", [&](const beacon::ROperator& child) {
            const std::wstring kind = child.nodeName();
            ended = ended || kind == L"length";
            if (ended)
                return;
            // Any element but "sym" is the separator, an empty symbol.
            file.writeWstring(kind == L"sym" ? child.read(std::nothrow) : std::wstring());
            ++symbols;
            ++counts[length];
        });
        --length;
    });
    writeHeader(file, maxLength, symbols, counts);
    if (!target.commit())
        VELM_THROW(velm::exception("Hcb2Tcb::convert cannot write file='%ls'", tcbPath.c_str()));
}

} // namespace tie_deps
