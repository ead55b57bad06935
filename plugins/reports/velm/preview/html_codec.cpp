/*
 * Converts report pages between bytes and text. Decoding trusts a byte-order mark first, then the
 * charset declared in a meta element, and otherwise reads UTF-8; the charset found is returned
 * with the text, so that encodeHtml can write the page back in it. declareLatin2 changes only the
 * text, so its result matches its declaration once it is encoded as Latin2.
 */
#include "velm/preview/html_codec.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

namespace reporter_velm {

namespace {

// The characters of the bytes 0xA0 to 0xFF of ISO-8859-2; the bytes below stand for themselves.
constexpr char16_t kLatin2High[96] = {
    0x00A0, 0x0104, 0x02D8, 0x0141, 0x00A4, 0x013D, 0x015A, 0x00A7, 0x00A8, 0x0160, 0x015E, 0x0164, 0x0179, 0x00AD,
    0x017D, 0x017B, 0x00B0, 0x0105, 0x02DB, 0x0142, 0x00B4, 0x013E, 0x015B, 0x02C7, 0x00B8, 0x0161, 0x015F, 0x0165,
    0x017A, 0x02DD, 0x017E, 0x017C, 0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9,
    0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A,
    0x0107, 0x00E7, 0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3,
    0x00F4, 0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9};

// Searches the table in reverse: U+0141 stands at index 3, giving byte 0xA3. A character the
// charset lacks gives -1.
int latin2Byte(char32_t c)
{
    if (c < 0xA0)
        return static_cast<int>(c);
    for (int i = 0; i < 96; ++i)
        if (kLatin2High[i] == c)
            return 0xA0 + i;
    return -1;
}

// The charset the page declares in a meta element, lower case; empty when none.
QByteArray declaredCharset(const QByteArray& bytes)
{
    // Matches both a charset attribute of its own and one inside a content value such as
    // "text/html; charset=utf-8"; the capture ends at the closing quote.
    static const QRegularExpression pattern(QStringLiteral("<meta[^>]*charset\\s*=\\s*[\"']?([A-Za-z0-9_.:-]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    // Only the first 4096 bytes are searched. Latin-1 turns each byte into one character, so this
    // works before the real charset is known.
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(bytes.left(4096)));
    return match.hasMatch() ? match.captured(1).toLower().toLatin1() : QByteArray();
}

} // namespace

DecodedHtml decodeHtml(const QByteArray& bytes)
{
    DecodedHtml decoded;
    // Either byte order is accepted; the decoder reads the order from the mark itself.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(QStringConverter::Utf16);
        decoded.text = utf16(bytes);
        decoded.charset = HtmlCharset::Utf16;
        return decoded;
    }
    // A UTF-8 mark outweighs whatever the page declares.
    const QByteArray charset = bytes.startsWith("\xEF\xBB\xBF") ? QByteArray("utf-8") : declaredCharset(bytes);
    if (charset == "iso-8859-2" || charset == "iso_8859-2" || charset == "latin2") {
        decoded.charset = HtmlCharset::Latin2;
        decoded.text.reserve(bytes.size());
        for (const char byte : bytes) {
            const auto b = static_cast<unsigned char>(byte);
            decoded.text.append(b < 0xA0 ? QChar(b) : QChar(kLatin2High[b - 0xA0]));
        }
        return decoded;
    }
    if (charset == "iso-8859-1" || charset == "latin1") {
        decoded.charset = HtmlCharset::Latin1;
        decoded.text = QString::fromLatin1(bytes);
        return decoded;
    }
    // Pages declaring a charset not handled above also end here, and the result keeps the default
    // Utf8.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    decoded.text = utf8(bytes);
    // The text must not begin with the mark, however the decoder treats it.
    if (decoded.text.startsWith(QChar(0xFEFF)))
        decoded.text.remove(0, 1);
    return decoded;
}

QByteArray encodeHtml(const QString& text, HtmlCharset charset)
{
    switch (charset) {
    case HtmlCharset::Utf8:
        return text.toUtf8();
    case HtmlCharset::Utf16: {
        // The mark is what lets decodeHtml recognise these bytes as UTF-16 again.
        QStringEncoder utf16(QStringConverter::Utf16, QStringConverter::Flag::WriteBom);
        return utf16(text);
    }
    case HtmlCharset::Latin1:
    case HtmlCharset::Latin2:
        break;
    }
    QByteArray bytes;
    bytes.reserve(text.size());
    // UCS-4 joins surrogate pairs, so a character beyond U+FFFF becomes one reference, not two.
    // The euro sign, U+20AC, is written as "&#8364;" in either charset.
    for (const char32_t c : text.toUcs4()) {
        const int byte = charset == HtmlCharset::Latin2 ? latin2Byte(c) : (c < 0x100 ? static_cast<int>(c) : -1);
        if (byte >= 0)
            bytes.append(static_cast<char>(byte));
        else
            bytes.append("&#" + QByteArray::number(static_cast<quint32>(c)) + ';');
    }
    return bytes;
}

QString declareLatin2(QString html)
{
    static const QRegularExpression meta(QStringLiteral("<meta[^>]*charset[^>]*>"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QString latin2 =
        QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-2\" />");
    // Every meta element naming a charset is replaced; if there is none, the declaration goes in
    // right after the head tag. The inserted element matches the pattern too, so a second call
    // does not add another.
    if (html.contains(meta))
        html.replace(meta, latin2);
    else
        html.replace(QStringLiteral("<head>"), QStringLiteral("<head>") + latin2);
    // Qt writes an HTML 4 document type that strict HTML parsers refuse; the page is plain HTML.
    static const QRegularExpression doctype(QStringLiteral("^\\s*<!DOCTYPE[^>]*>"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (html.contains(doctype))
        html.replace(doctype, QStringLiteral("<!DOCTYPE html>"));
    else
        html.prepend(QStringLiteral("<!DOCTYPE html>\n"));
    return html;
}

} // namespace reporter_velm
