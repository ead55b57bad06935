/*
 * Turns planar metres into a lettered reference and back through one table of 100 km squares.
 * Going forward, the rounded metres are split into a square index, found by binary search, and a
 * remainder printed as digits. Going back, the letters are found by a linear scan and the digits
 * are scaled up to metres. Both directions finish their checks before writing a result, so a
 * refused input leaves an empty text or the old coordinates.
 */
#include "common/convertor/step_osgrid.h"

#include "common/platform/wformat.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace convertor_private {

namespace {

struct Square {
    // Two letters and the terminator that %ls relies on.
    wchar_t letters[3];
    int east;  // index of the 100 km square from the grid's origin
    int north;
};

// Ordered by easting index, then northing index.
const Square kSquares[] = {
    {L"SV", 0, 0}, {L"NL", 0, 7},  {L"NF", 0, 8},  {L"NA", 0, 9},  {L"SW", 1, 0},  {L"SR", 1, 1},  {L"SM", 1, 2},
    {L"NW", 1, 5}, {L"NR", 1, 6},  {L"NM", 1, 7},  {L"NG", 1, 8},  {L"NB", 1, 9},  {L"SX", 2, 0},  {L"SS", 2, 1},
    {L"SN", 2, 2}, {L"SH", 2, 3},  {L"SC", 2, 4},  {L"NX", 2, 5},  {L"NS", 2, 6},  {L"NN", 2, 7},  {L"NH", 2, 8},
    {L"NC", 2, 9}, {L"SY", 3, 0},  {L"ST", 3, 1},  {L"SO", 3, 2},  {L"SJ", 3, 3},  {L"SD", 3, 4},  {L"NY", 3, 5},
    {L"NT", 3, 6}, {L"NO", 3, 7},  {L"NJ", 3, 8},  {L"ND", 3, 9},  {L"HY", 3, 10}, {L"HT", 3, 11}, {L"SZ", 4, 0},
    {L"SU", 4, 1}, {L"SP", 4, 2},  {L"SK", 4, 3},  {L"SE", 4, 4},  {L"NZ", 4, 5},  {L"NU", 4, 6},  {L"NK", 4, 8},
    {L"HZ", 4, 10}, {L"HU", 4, 11}, {L"HP", 4, 12}, {L"TV", 5, 0}, {L"TQ", 5, 1}, {L"TL", 5, 2},  {L"TF", 5, 3},
    {L"TA", 5, 4}, {L"TR", 6, 1},  {L"TM", 6, 2},  {L"TG", 6, 3},
};

constexpr int kSquareSize = 100000;

const Square* squareAt(int east, int north)
{
    const auto before = [](const Square& square, std::pair<int, int> key) {
        return std::make_pair(square.east, square.north) < key;
    };
    const std::pair<int, int> key(east, north);
    // The search needs the table to stay sorted by both indexes. It gives the first entry not
    // before the key, which may be another square: (0, 3) lands on NL at (0, 7), so both indexes
    // are compared again.
    const Square* found = std::lower_bound(std::begin(kSquares), std::end(kSquares), key, before);
    return found != std::end(kSquares) && found->east == east && found->north == north ? found : nullptr;
}

const Square* squareNamed(wchar_t first, wchar_t second)
{
    // The table is not sorted by letters, so the rows are tried in turn.
    for (const Square& square : kSquares)
        if (square.letters[0] == first && square.letters[1] == second)
            return &square;
    return nullptr;
}

// Metres of a grid coordinate on the grid, rounded half up; false outside it.
bool gridMetres(double value, int& metres)
{
    const double rounded = std::floor(value + 0.5);
    // Written as a negated range test so that NaN fails too; the upper bound keeps the cast within
    // int.
    if (!(rounded >= 0.0 && rounded < 2147483647.0))
        return false;
    metres = static_cast<int>(rounded);
    return true;
}

wchar_t capital(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

// The digits as a number; false when any character is not a digit.
bool readDigits(const std::wstring& text, std::size_t from, std::size_t count, int& value)
{
    value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (text[i] < L'0' || text[i] > L'9')
            return false;
        value = value * 10 + (text[i] - L'0');
    }
    return true;
}

} // namespace

void StepOSGrid::forward()
{
    state().text[0].clear();
    state().text[1].clear();
    int east = 0, north = 0;
    // Rounding comes before the split into squares, so 99999.6 becomes 100000 and moves to the
    // next square with the digits 00000.
    if (!gridMetres(state().x, east) || !gridMetres(state().y, north))
        return;
    const Square* square = squareAt(east / kSquareSize, north / kSquareSize);
    if (square)
        state().text[0] =
            velm::platform::formatWide(L"%ls%05d%05d", square->letters, east % kSquareSize, north % kSquareSize);
}

void StepOSGrid::backward()
{
    const std::wstring& text = state().text[0];
    const std::size_t length = text.size();
    if (length != 6 && length != 8 && length != 10 && length != 12)
        return;
    const std::size_t digits = (length - 2) / 2;
    const Square* square = squareNamed(capital(text[0]), capital(text[1]));
    int east = 0, north = 0;
    if (!square || !readDigits(text, 2, digits, east) || !readDigits(text, 2 + digits, digits, north))
        return;
    // Digits left out count as zeros, which gives the south-west corner of the named cell:
    // TG514131 has three digits per coordinate, so the scale is 100 and the result 651400, 313100.
    int scale = 1;
    for (std::size_t i = digits; i < 5; ++i)
        scale *= 10;
    state().x = static_cast<double>(square->east) * kSquareSize + east * scale;
    state().y = static_cast<double>(square->north) * kSquareSize + north * scale;
}

} // namespace convertor_private
