#pragma once

// The texts of times of day in a locale's format, written digit by digit where the format is made
// of hours, minutes, seconds, the half of the day and other characters only: the locale's own
// formatting reads the format again for every time, and a year's rows of a report ask for
// hundreds of thousands of times. Any other format, or a locale of other digits, goes through the
// locale: the texts are the same either way.

#include <QLocale>
#include <QString>

#include <vector>

namespace reporter_velm {

class TimeOfDayText {
public:
    TimeOfDayText() = default;
    TimeOfDayText(const QLocale& locale, const QString& format);

    // As the locale writes that time (hour 0 to 23) in the format.
    QString text(int hour, int minute, int second) const;

private:
    enum class Kind { Literal, Hour, Hour24, Minute, Second, HalfUpper, HalfLower };
    struct Piece {
        Kind kind;
        int width;       // digits at least (1 or 2)
        QString literal; // of a Literal
    };
    bool parse();
    QString direct(int hour, int minute, int second) const;

    QLocale m_locale;
    QString m_format;
    std::vector<Piece> m_pieces;
    bool m_twelveHours = false;
    bool m_direct = false;
};

} // namespace reporter_velm
