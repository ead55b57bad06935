/*
 * Formats times of day from a list of pieces prepared once, with the locale's own formatting as
 * the fallback. The constructor lets parse split the format into m_pieces and then compares direct
 * with the locale on sample times; m_direct holds the verdict. text picks the path by that flag,
 * so a format that is not understood costs speed but not correctness.
 */
#include "velm/reports/time_of_day_text.h"

#include <QTime>

#include <array>

namespace reporter_velm {

TimeOfDayText::TimeOfDayText(const QLocale& locale, const QString& format) : m_locale(locale), m_format(format)
{
    m_direct = parse();
    // The few kinds of piece are written as the locale writes them; times that show each of them
    // (both halves of the day, noon and midnight, one digit and two) check that before any use.
    static constexpr std::array<std::array<int, 3>, 10> kProbes = {
        {{0, 0, 0}, {0, 5, 9}, {9, 5, 7}, {11, 59, 59}, {12, 0, 0}, {12, 34, 56}, {13, 0, 1}, {21, 9, 3}, {10, 10, 10}, {23, 59, 59}}};
    // One differing sample is enough to give up the direct way; after that m_direct is false and
    // the remaining samples are not formatted.
    for (const auto& [h, m, s] : kProbes)
        if (m_direct && direct(h, m, s) != m_locale.toString(QTime(h, m, s), m_format))
            m_direct = false;
}

bool TimeOfDayText::parse()
{
    // direct builds its digits by counting up from '0', which fits only locales with that zero
    // digit.
    if (m_locale.zeroDigit() != QStringLiteral("0"))
        return false;
    const qsizetype n = m_format.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = m_format[i];
        qsizetype repeat = 1;
        while (i + repeat < n && m_format[i + repeat] == c)
            ++repeat;
        const char16_t u = c.unicode();
        if (u == u'h' || u == u'H' || u == u'm' || u == u's') {
            // At most two letters are taken at once. A run of three, such as "hhh", becomes a
            // piece of width 2 followed by one of width 1.
            const int width = repeat >= 2 ? 2 : 1;
            const Kind kind = u == u'h' ? Kind::Hour : u == u'H' ? Kind::Hour24 : u == u'm' ? Kind::Minute : Kind::Second;
            m_pieces.push_back({kind, width, {}});
            i += width;
        } else if (u == u'a' || u == u'A') {
            // "AP" or "A", "ap" or "a": the locale's text of the half of the day.
            const char16_t pair = u == u'a' ? u'p' : u'P';
            m_pieces.push_back({u == u'a' ? Kind::HalfLower : Kind::HalfUpper, 0, {}});
            // Holds for the whole format, also for an "h" that came before this mark, because
            // direct looks at it only after parsing. "H" is not affected.
            m_twelveHours = true;
            // "AP" is consumed as two characters and "A" as one. In "Ap" the "p" is left over and
            // sends the format to the locale as an ordinary letter.
            i += i + 1 < n && m_format[i + 1] == pair ? 2 : 1;
        } else if (c.isLetter() || u == u'\'') {
            // Quoted text and every other letter go through the locale.
            return false;
        } else {
            if (!m_pieces.empty() && m_pieces.back().kind == Kind::Literal)
                m_pieces.back().literal.append(c);
            else
                m_pieces.push_back({Kind::Literal, 0, QString(c)});
            ++i;
        }
    }
    return true;
}

QString TimeOfDayText::direct(int hour, int minute, int second) const
{
    QString out;
    out.reserve(16);
    // Width 1 drops the leading zero: 5 gives "5" with width 1 and "05" with width 2, while 12
    // gives "12" with both. Values must lie in 0 to 99.
    const auto number = [&out](int value, int width) {
        if (value >= 10 || width == 2)
            out.append(QChar(u'0' + value / 10));
        out.append(QChar(u'0' + value % 10));
    };
    for (const Piece& piece : m_pieces) {
        switch (piece.kind) {
        case Kind::Literal:
            out.append(piece.literal);
            break;
        case Kind::Hour:
            // On the twelve-hour clock 0 and 12 both show as 12, and 13 shows as 1.
            number(m_twelveHours ? (hour % 12 == 0 ? 12 : hour % 12) : hour, piece.width);
            break;
        case Kind::Hour24:
            number(hour, piece.width);
            break;
        case Kind::Minute:
            number(minute, piece.width);
            break;
        case Kind::Second:
            number(second, piece.width);
            break;
        case Kind::HalfUpper:
            out.append((hour < 12 ? m_locale.amText() : m_locale.pmText()).toUpper());
            break;
        case Kind::HalfLower:
            out.append((hour < 12 ? m_locale.amText() : m_locale.pmText()).toLower());
            break;
        }
    }
    return out;
}

QString TimeOfDayText::text(int hour, int minute, int second) const
{
    // An object made by the default constructor has m_direct false and so also takes the locale's
    // way.
    if (m_direct)
        return direct(hour, minute, second);
    return m_locale.toString(QTime(hour, minute, second), m_format);
}

} // namespace reporter_velm
