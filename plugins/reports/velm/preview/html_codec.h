#pragma once

// Report pages as bytes: decoding by the page's byte-order mark or declared charset (UTF-8 when
// it declares none), and writing as ISO-8859-2, the charset saved reports keep, with every
// character outside it as a numeric character reference so that nothing turns into "?".

#include <QByteArray>
#include <QString>

namespace reporter_velm {

enum class HtmlCharset { Utf8, Latin1, Latin2, Utf16 };

struct DecodedHtml {
    QString text;
    HtmlCharset charset = HtmlCharset::Utf8;
};

DecodedHtml decodeHtml(const QByteArray& bytes);
// The text in the charset; characters ISO-8859-2 lacks become "&#N;" (which only HTML text may
// hold, not its markup).
QByteArray encodeHtml(const QString& text, HtmlCharset charset);
// The page as Qt's rich text writes it, declaring ISO-8859-2 in place of its own charset and the
// HTML document type in place of Qt's HTML 4 one.
QString declareLatin2(QString html);

} // namespace reporter_velm
