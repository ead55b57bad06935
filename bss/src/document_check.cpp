#include "bss/document_check.h"

#include "common/xml_node.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <new>

namespace bss {

QString nativePath(const std::wstring& path)
{
    return QDir::toNativeSeparators(QString::fromStdWString(path).replace(QLatin1Char('\\'), QLatin1Char('/')));
}

QString DocumentCheck::words() const
{
    switch (problem) {
    case DocumentProblem::None:
        return QString();
    case DocumentProblem::Missing:
        return QObject::tr("is missing");
    case DocumentProblem::Unreadable:
        return QObject::tr("cannot be read");
    case DocumentProblem::Empty:
        return QObject::tr("is empty");
    case DocumentProblem::NotXml:
        return QObject::tr("is not an XML file");
    case DocumentProblem::CutShort:
        return QObject::tr("is cut short");
    case DocumentProblem::TooLarge:
        return QObject::tr("is too large to read");
    case DocumentProblem::Damaged:
        return QObject::tr("is damaged at line %1").arg(line);
    }
    return QString();
}

DocumentCheck checkDocument(const std::wstring& path)
{
    const QString file = nativePath(path);
    const QFileInfo info(file);
    if (!info.exists())
        return {DocumentProblem::Missing};
    QFile reader(file);
    if (info.isDir() || !reader.open(QIODevice::ReadOnly))
        return {DocumentProblem::Unreadable};
    if (static_cast<std::uint64_t>(reader.size()) > kLargestDocument)
        return {DocumentProblem::TooLarge};
    XMLNode::ParseResult result;
    try {
        const QString text = QString::fromUtf8(reader.readAll());
        if (text.trimmed().isEmpty())
            return {DocumentProblem::Empty};
        // Anything but markup before the first tag (a byte-order mark aside) is no XML at all.
        QString start = text;
        if (start.startsWith(QChar(0xFEFF)))
            start.remove(0, 1);
        if (!start.trimmed().startsWith(QLatin1Char('<')))
            return {DocumentProblem::NotXml};
        XMLNode::parse(text.toStdWString(), &result);
    } catch (const std::bad_alloc&) {
        return {DocumentProblem::TooLarge};
    }
    if (result.code == XMLNode::Success)
        return {};
    if (result.code == XMLNode::NoElement)
        return {DocumentProblem::NotXml};
    if (result.code == XMLNode::OutOfMemory)
        return {DocumentProblem::TooLarge};
    // The text ends inside what could not be read: a write was cut off.
    if (result.cutShort)
        return {DocumentProblem::CutShort};
    return {DocumentProblem::Damaged, result.line};
}

} // namespace bss
