/*
 * Turns a pattern text into a grid of small cell values and presses that grid onto an 8-bit layer.
 * initPattern picks a reader by the first letter; the reader fills m_cells, or the pattern falls
 * back to identity. A raster pattern is one tile repeated by modulo, while a vector pattern is
 * drawn beforehand in each orientation on a scratch pixmap, so that stamping only looks cells up.
 * Both patternise methods return at once unless m_type is their own kind, and both change pixels
 * through applyCell.
 */
#include "ptolemaios/embosser.h"

#include "common/velm_math.h"
#include "ptolemaios/pixmap_vect.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <numbers>

namespace ptolemaios {

// The position of a character counts, not its digit: L'3' stands at index 5, so it gives the cells
// 5 / 3 = 1 and 5 % 3 = 2. Reordering the string changes what existing raster texts mean.
const wchar_t Embosser::m_table[10] = L"024613578";

namespace {

// Tiles and symbols are a few pixels wide; a text asking for more is not a pattern.
constexpr int kMaxSide = 1024;

} // namespace

// Reads the fields of a pattern text: a number as "%d" reads it, then on to the character after
// the next separator found after the field's first character.
class Embosser::Reader {
public:
    explicit Reader(const wchar_t* text) : m_pos(text) {}

    bool atEnd() const { return *m_pos == 0; }
    const wchar_t* position() const { return m_pos; }

    // False when no number stands there, or (with separated) when none of "," and ";" follows.
    bool number(int& value, bool separated = true)
    {
        // p only looks ahead; m_pos moves in skipField, so a field without a number leaves the
        // reader where it was.
        const wchar_t* p = m_pos;
        while (*p != 0 && std::iswspace(static_cast<wint_t>(*p)))
            ++p;
        bool negative = false;
        if (*p == L'-' || *p == L'+')
            negative = *p++ == L'-';
        if (*p < L'0' || *p > L'9')
            return false;
        long long v = 0;
        // The cap one above INT_MAX keeps v * 10 + 9 far from overflow however many digits follow,
        // yet lets -2147483648 through; the clamp below brings a positive excess down to INT_MAX.
        for (; *p >= L'0' && *p <= L'9'; ++p)
            v = std::min<long long>(v * 10 + (*p - L'0'), static_cast<long long>(INT_MAX) + 1);
        v = negative ? -v : v;
        value = static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
        // value is already written when a missing separator makes this false. Text between the
        // digits and the separator is passed over: "12ab,7" reads as 12 and then 7.
        return skipField() || !separated;
    }
    // Passes a one-letter field and its separator.
    bool letter(wchar_t& value)
    {
        value = *m_pos;
        return skipField();
    }

private:
    bool skipField()
    {
        if (*m_pos == 0)
            return false;
        // The first character is not tested, so a separator standing there does not end the field.
        // If no later one is found, the position goes to the terminator and atEnd becomes true.
        const wchar_t* p = m_pos + 1;
        while (*p != 0 && *p != L',' && *p != L';')
            ++p;
        if (*p == 0) {
            m_pos = p;
            return false;
        }
        m_pos = p + 1;
        return true;
    }

    const wchar_t* m_pos;
};

Embosser::~Embosser() = default;

void Embosser::makeIdentity()
{
    // The text is replaced too, so pattern() reports "I" and not the text that failed to read.
    m_pattern = L"I";
    m_type = Identity;
    m_size = TmSize<int>(0, 0);
    m_step = 0;
    m_orientations = 1;
    m_cells.clear();
}

bool Embosser::initPattern(const wchar_t* text)
{
    // The reset comes before any check, so an empty text or an unknown letter returns false with
    // the identity type in place; m_pattern still holds the text given.
    m_cells.clear();
    m_size = TmSize<int>(0, 0);
    m_step = 0;
    m_orientations = 1;
    m_type = Identity;
    m_pattern = text ? text : L"";
    if (m_pattern.empty())
        return false;
    const wchar_t first = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(m_pattern[0])));
    if (first == L'I')
        return true;
    if (first != L'R' && first != L'V')
        return false;
    // The part after the letter and its separator.
    Reader reader(m_pattern.size() >= 2 ? m_pattern.c_str() + 2 : m_pattern.c_str() + m_pattern.size());
    // A lone letter leaves the reader an empty text, so its first number fails and the pattern
    // becomes identity. The result is true even then.
    const bool read = first == L'R' ? readRaster(reader) : readVector(reader);
    if (!read)
        makeIdentity();
    return true;
}

bool Embosser::readRaster(Reader& reader)
{
    int width = 0;
    int height = 0;
    // The height needs a separator after it as well: "R,4,4" is refused, while "R,4,4," is a tile
    // of sixteen erasing cells.
    if (!reader.number(width) || !reader.number(height))
        return false;
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        return false;
    m_type = Raster;
    m_size = TmSize<int>(width, height);
    // Cells the text leaves out (a short text, an odd tile) erase.
    m_cells.assign(static_cast<std::size_t>(width) * height, 0);
    const wchar_t* p = reader.position();
    // Pairs run on across row ends: in a 3 × 2 tile the second character fills the last cell of
    // row 0 and the first of row 1. With an odd number of cells the second half of the last pair
    // is dropped. A character outside m_table uses up its two cells as erasing ones.
    for (std::size_t i = 0; i + 1 < m_cells.size() + 1 && *p != 0; i += 2, ++p) {
        const wchar_t* hit = std::wcschr(m_table, *p);
        const int pair = (hit && *p != 0) ? static_cast<int>(hit - m_table) : 0;
        m_cells[i] = static_cast<std::uint8_t>(pair / 3);
        if (i + 1 < m_cells.size())
            m_cells[i + 1] = static_cast<std::uint8_t>(pair % 3);
    }
    return true;
}

bool Embosser::readVector(Reader& reader)
{
    int width = 0;
    int step = 0;
    int orientations = 0;
    int background = 0;
    if (!reader.number(width) || !reader.number(step) || !reader.number(orientations) || !reader.number(background))
        return false;
    // Stamps every step pixels need a step to advance by, and at least one turned symbol.
    if (step < 1 || orientations < 1 || orientations > 360)
        return false;
    // Clearing the lowest bit and adding 2 makes the side even, so that half below is exact: a
    // norm of 5 gives 4 + 2 = 6.
    const int side = static_cast<int>(velm::pythagorasNorm(width, step) & ~1u) + 2;
    if (side > kMaxSide)
        return false;

    struct Code {
        wchar_t kind;
        int values[6];
    };
    std::vector<Code> codes;
    while (!reader.atEnd()) {
        Code code{};
        if (!reader.letter(code.kind))
            return false;
        code.kind = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(code.kind)));
        // How many numbers follow the kind letter; the first is the value to draw with. Each needs
        // a separator behind it, even the last of the text, or the whole pattern is refused.
        const int count = code.kind == L'B' ? 5 : code.kind == L'C' ? 4 : code.kind == L'L' ? 6 : -1;
        if (count < 0)
            return false;
        for (int i = 0; i < count; ++i)
            if (!reader.number(code.values[i]))
                return false;
        codes.push_back(code);
    }

    m_type = Vector;
    m_size = TmSize<int>(side, side);
    m_step = step;
    m_orientations = orientations;
    m_cells.resize(static_cast<std::size_t>(side) * side * orientations);
    const int half = side / 2;
    for (int k = 0; k < orientations; ++k) {
        const double angle = 2 * std::numbers::pi * k / orientations;
        const double c = std::cos(angle);
        const double s = std::sin(angle);
        // Turns a symbol point clockwise on the screen, flips y from up to down and moves the
        // centre to (half, half). With half 3, the point (0, 3) lands on (3, 0) in copy 0 and on
        // (6, 3) after a quarter turn. Adding 0.5 before floor rounds negative coordinates to the
        // nearest pixel too.
        auto turned = [&](int x, int y) {
            return TmPoint<int>(static_cast<int>(std::floor(x * c + y * s + 0.5)) + half,
                                static_cast<int>(std::floor(x * s - y * c + 0.5)) + half);
        };
        PixmapVect symbol(m_size);
        Renderer& layer = symbol.layer();
        // The read-back below subtracts 1, so a pel left at 2 becomes cell 1, which keeps the
        // layer pixel. That is why a background of 1 needs no disc.
        for (int y = 0; y < side; ++y)
            std::fill_n(layer.pels(0, y), side, std::uint8_t(2));
        layer.enlargePlayground(TmRect<int>(0, 0, side - 1, side - 1));
        if (background != 1)
            symbol.drawCircle(TmPoint<int>(half, half), side, static_cast<unsigned char>(background));
        for (const Code& code : codes) {
            const int* v = code.values;
            const auto value = static_cast<unsigned char>(v[0]);
            if (code.kind == L'B') {
                // All four corners are turned, not just the two given, so the box turns with the
                // symbol instead of staying upright.
                const TmPoint<int> corners[4] = {turned(v[1], v[2]), turned(v[3], v[2]), turned(v[3], v[4]),
                                                 turned(v[1], v[4])};
                symbol.drawArea(corners, 4, value);
            } else if (code.kind == L'C') {
                symbol.drawCircle(turned(v[1], v[2]), v[3], value);
            } else {
                const TmPoint<int> ends[2] = {turned(v[2], v[3]), turned(v[4], v[5])};
                symbol.drawLine(ends, 2, v[1], value);
            }
        }
        // The copies lie one after another, side * side cells each, which is the layout cell()
        // indexes.
        std::uint8_t* cells = m_cells.data() + static_cast<std::size_t>(k) * side * side;
        for (int y = 0; y < side; ++y) {
            const std::uint8_t* row = layer.pels(0, y);
            for (int x = 0; x < side; ++x)
                cells[y * side + x] = static_cast<std::uint8_t>((row[x] & Renderer::kCode) - 1);
        }
    }
    return true;
}

namespace {

void applyCell(std::uint8_t& pixel, std::uint8_t cell)
{
    // Cell 1 matches neither branch and leaves the pixel alone; cell 2 adds the style mark and
    // keeps the other bits.
    if (cell == 0)
        pixel = 0;
    else if (cell == 2)
        pixel |= Renderer::kStyle;
}

} // namespace

void Embosser::patterniseRaster(Renderer& layer, unsigned short bit, const TmPoint<int>& origin) const
{
    TmRect<int> region;
    if (m_type != Raster || !layer.playground(region))
        return;
    const auto phase = [](int at, int offset, int size) {
        // The remainder takes the sign of the sum, so a negative one is lifted into the tile: -1
        // with size 8 gives 7. The sum is made in long long because two ints could overflow.
        const int r = static_cast<int>((static_cast<long long>(at) + offset) % size);
        return r < 0 ? r + size : r;
    };
    // Only the rows' covered columns can hold the bit, and eight pixels at a time are passed
    // over where none has it: most of a wide view's layer lies outside the patterned areas.
    const std::uint64_t bits = 0x0101010101010101ULL * (bit & 0xFFu);
    for (int y = region.y0; y < region.y1; ++y) {
        int first = 0, last = 0;
        layer.coveredColumns(y, region, first, last);
        if (first >= last)
            continue;
        std::uint8_t* row = layer.pels(0, y);
        const std::uint8_t* tileRow =
            m_cells.data() + static_cast<std::size_t>(phase(y, origin.y, m_size.cy)) * m_size.cx;
        int column = phase(first, origin.x, m_size.cx);
        for (int x = first; x < last;) {
            if (x + 8 <= last) {
                std::uint64_t word;
                // memcpy because row + x need not be aligned for a 64-bit read.
                std::memcpy(&word, row + x, sizeof word);
                if ((word & bits) == 0) {
                    x += 8;
                    // The tile column must advance with the skipped pixels: at width 3, column 2
                    // goes to 10 % 3 = 1.
                    column = (column + 8) % m_size.cx;
                    continue;
                }
            }
            if (row[x] & bit)
                applyCell(row[x], tileRow[column]);
            if (++column == m_size.cx)
                column = 0;
            ++x;
        }
    }
}

void Embosser::stamp(Renderer& layer, int orientation, int cx, int cy) const
{
    const int side = m_size.cx;
    // left and top stay unclipped because they anchor the symbol; only the loop bounds are cut to
    // the layer. With side 6 and cx 1, left is -2 and layer column 0 reads symbol column 2.
    const int left = cx - side / 2;
    const int top = cy - side / 2;
    const int x0 = std::max(left, 0);
    const int x1 = std::min(left + side, layer.size().cx);
    const int y0 = std::max(top, 0);
    const int y1 = std::min(top + side, layer.size().cy);
    for (int y = y0; y < y1; ++y) {
        std::uint8_t* row = layer.pels(0, y);
        // Pixels that are 0 are passed over, so a symbol changes only what is already drawn and
        // does not spill outside it.
        for (int x = x0; x < x1; ++x)
            if (row[x] != 0)
                applyCell(row[x], cell(orientation, x - left, y - top));
    }
}

void Embosser::patterniseVector(Renderer& layer, const geometry::VectorC& line) const
{
    if (m_type != Vector || layer.isEmpty() || layer.size().cx <= 0 || layer.size().cy <= 0)
        return;
    // Distance from the start of the current segment to the next stamp; it is never negative.
    long long carry = m_step / 2;
    for (unsigned i = 0; i + 1 < line.count(); ++i) {
        const TmPoint<int>& p = line[i];
        const TmPoint<int>& q = line[i + 1];
        const long long dx = static_cast<long long>(q.x) - p.x;
        const long long dy = static_cast<long long>(q.y) - p.y;
        const long long length = velm::pythagorasNorm(q.x - p.x, q.y - p.y);
        // No stamp falls inside this segment, so its length is only deducted. This also catches
        // segments of length 0, which would otherwise divide by zero below.
        if (carry >= length) {
            carry -= length;
            continue;
        }
        int orientation = 0;
        if (m_orientations > 1) {
            // The angle is measured clockwise from straight up, as the copies are turned, and
            // rounded to the nearest copy. With four copies a segment to the right gives 1, and
            // one to the left gives -1, which becomes 3.
            orientation = static_cast<int>(
                std::floor(std::atan2(double(dx), double(-dy)) * 0.5 * m_orientations / std::numbers::pi + 0.5));
            if (orientation < 0)
                orientation += m_orientations;
            orientation %= m_orientations;
        }
        // r is the distance left to the segment's end, and what overshoots carries into the next
        // segment. With step 10, carry 5 and length 22, r runs 17, 7, -3: stamps stand at 5 and
        // 15, and the next one 3 into the following segment, so the spacing holds round corners.
        long long r = length - carry;
        for (; r > 0; r -= m_step)
            stamp(layer, orientation, static_cast<int>(q.x - (length / 2 + dx * r) / length),
                  static_cast<int>(q.y - (length / 2 + dy * r) / length));
        carry = -r;
    }
}

} // namespace ptolemaios
