#include "import/digger_reporter.h"

#include <QCoreApplication>
#include <QObject>
#include <QProgressBar>
#include <QString>
#include <QTextEdit>

namespace digger {

namespace {

// Pending events are processed every this many steps.
constexpr int kEventsEvery = 1000;

QString prefixOf(int level)
{
    switch (level) {
    case import::ProgressCallback::Heading:
        return QStringLiteral("<b>");
    case import::ProgressCallback::Warning:
        return QObject::tr("Warning: ");
    case import::ProgressCallback::Error:
        return QObject::tr("Error: ");
    default:
        return {};
    }
}

} // namespace

DiggerReporter::DiggerReporter(QProgressBar* bar, QTextEdit* text) : m_bar(bar), m_text(text) {}

void DiggerReporter::reset(int n)
{
    ProgressCallback::reset(n);
    if (m_count > 0)
        m_bar->setMaximum(m_count);
    QCoreApplication::processEvents();
}

bool DiggerReporter::progress()
{
    m_bar->setValue(m_position);
    if (m_position % kEventsEvery == 0)
        QCoreApplication::processEvents();
    return true;
}

void DiggerReporter::report(int level, const std::wstring& text)
{
    // The prefix counts into the line's length; only the printed text is escaped, after the cut.
    const QString prefix = prefixOf(level);
    QString printed = QString::fromStdWString(text);
    bool cut = false;
    if (prefix.size() + printed.size() >= kLineLength) {
        printed.truncate(std::max<qsizetype>(0, kLineLength - prefix.size()));
        cut = true;
    }
    QString line = (level == Heading ? prefix : prefix.toHtmlEscaped()) + printed.toHtmlEscaped();
    if (cut)
        line += QStringLiteral("...");
    if (level == Heading)
        line += QStringLiteral("</b>");
    append(line);
}

void DiggerReporter::wrongCoordinates(int record)
{
    append(QObject::tr("Warning: point # %1 has wrong coordinates (not imported).").arg(record + 1).toHtmlEscaped());
}

void DiggerReporter::wrongIcon(int record)
{
    append(QObject::tr("Warning: point # %1 has wrong icon assignment (imported w. default icon).")
               .arg(record + 1)
               .toHtmlEscaped());
}

void DiggerReporter::longText(int record, const char* fieldName)
{
    append(QObject::tr("Warning: point # %1 has long text (field name '%2', truncated).")
               .arg(record + 1)
               .arg(QString::fromLatin1(fieldName))
               .toHtmlEscaped());
}

void DiggerReporter::append(const QString& line)
{
    // Every line is markup that holds its outside text escaped. The text edit would take a line
    // without a tag for plain text and show its entities ("&amp;") as they stand, so the line is
    // wrapped in one that keeps its blanks as written.
    m_text->append(QStringLiteral("<span style=\"white-space:pre-wrap\">") + line + QStringLiteral("</span>"));
    QCoreApplication::processEvents();
}

} // namespace digger
