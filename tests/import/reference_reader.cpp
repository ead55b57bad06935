/*
 * Starts outside programs that read import files independently: one function says which of them is
 * missing, the other runs the reader script and parses its standard output as JSON.
 */
#include "tests/import/reference_reader.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace orbisk::test {

namespace {

// Debian's interpreter, where python3-pyshp lives; another python3 on the path may lack it.
QString python()
{
    return QFileInfo::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
}

} // namespace

QString referenceReadersMissing()
{
    if (QStandardPaths::findExecutable("ogr2ogr").isEmpty())
        return "ogr2ogr (gdal-bin) is not installed";
    // The probe asks the same interpreter that referenceRead() will use.
    QProcess probe;
    probe.start(python(), {"-c", "import shapefile"});
    // The exit status is checked as well, because a crashed process has no meaningful exit code.
    if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return "pyshp (python3-pyshp) is not installed";
    return QString();
}

QJsonDocument referenceRead(const QStringList& arguments)
{
    QProcess process;
    process.start(python(), QStringList{ORBISK_REFERENCE_READER} + arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QJsonDocument();
    return QJsonDocument::fromJson(process.readAllStandardOutput());
}

} // namespace orbisk::test
