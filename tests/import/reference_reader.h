#pragma once

// The independent readers the parsers are compared with (pyshp, GDAL's ogr2ogr, Python's csv
// module), run through tests/import/reference_reader.py; a null document when they are missing,
// and the test then skips.

#include <QJsonDocument>
#include <QString>
#include <QStringList>

#include <filesystem>

namespace orbisk::test {

// Why the readers cannot run (empty when they can).
QString referenceReadersMissing();
QJsonDocument referenceRead(const QStringList& arguments);

} // namespace orbisk::test
