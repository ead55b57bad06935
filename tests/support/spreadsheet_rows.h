#pragma once

// The rows of a delimited text as a spreadsheet reads them (RFC 4180 with the separator given):
// quoted fields lose their quotation marks, a doubled mark inside becomes one, and line breaks
// inside quotation marks stay in the cell. Rows end in LF or CR LF.

#include <QString>
#include <QStringList>

#include <vector>

namespace orbisk::test {

inline std::vector<QStringList> spreadsheetRows(const QString& text, QChar separator)
{
    std::vector<QStringList> rows(1);
    QString cell;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"'))
                cell += text[++i];
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                cell += c;
        } else if (c == QLatin1Char('"') && cell.isEmpty()) {
            quoted = true;
        } else if (c == separator) {
            rows.back() << cell;
            cell.clear();
        } else if (c == QLatin1Char('\n') ||
                   (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))) {
            i += c == QLatin1Char('\r');
            rows.back() << cell;
            cell.clear();
            rows.emplace_back();
        } else {
            cell += c;
        }
    }
    rows.back() << cell;
    return rows;
}

} // namespace orbisk::test
