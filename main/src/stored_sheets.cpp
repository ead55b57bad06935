/*
 * Turns a list of sheet ids into the text of a setting and back. Both directions first read the
 * import sheets from the atlas, then search them for each entry, by id when writing and by folder
 * name when reading. The two functions have to agree on the prefix, the separator and the
 * escaping, or a stored text no longer finds its imports.
 */
#include "main/src/stored_sheets.h"

#include "atlas/atlas_composer.h"
#include "common/log_file.h"

#include <QUrl>

#include <algorithm>

namespace tavila::stored_sheets {

namespace {

const QString kImportPrefix = QStringLiteral("import:");

// The import's folder entry without its separator and without the ".mca" of a packed import: the
// name the wizard lists the import by, whichever form it has now.
QString folderName(const AtlasComposer::Sheet& sheet)
{
    // Trailing separators go first, otherwise the search for the last separator would find one at
    // the very end and leave an empty name.
    QString path = QString::fromStdWString(sheet.dataPath);
    while (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    // With no separator both searches give -1, so the name starts at 0 and is the whole path.
    // "D:\maps/Quays.mca" has its last separator at 7, so the name starts at 8 and ends up as
    // "Quays".
    QString name = path.mid(std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1);
    if (name.endsWith(QLatin1String(".mca"), Qt::CaseInsensitive))
        name.chop(4);
    return name;
}

// The import sheets by their ids.
std::vector<AtlasComposer::Sheet> importSheets(const AtlasComposer& atlas)
{
    std::vector<AtlasComposer::Sheet> sheets;
    // Sheets without an id or a data path are dropped, as an empty path yields no folder name to
    // store.
    for (const std::wstring& id : atlas.sheetSafe(L"import").subSheets)
        if (AtlasComposer::Sheet sheet = atlas.sheetSafe(id); !sheet.id.empty() && !sheet.dataPath.empty())
            sheets.push_back(std::move(sheet));
    return sheets;
}

} // namespace

QString text(const AtlasComposer& atlas, const QStringList& ids)
{
    const std::vector<AtlasComposer::Sheet> imports = importSheets(atlas);
    QStringList parts;
    for (const QString& id : ids) {
        // The percent sign is escaped before the comma, or the "%" of a fresh "%2C" would be
        // escaped again. The folder "A,B 5%" is stored as "import:A%2CB 5%25".
        const auto import = std::find_if(imports.begin(), imports.end(),
                                         [&id](const AtlasComposer::Sheet& s) { return s.id == id.toStdWString(); });
        // A folder name may hold the list's separator.
        parts << (import == imports.end()
                      ? id
                      : kImportPrefix + folderName(*import)
                                            .replace(QLatin1Char('%'), QLatin1String("%25"))
                                            .replace(QLatin1Char(','), QLatin1String("%2C")));
    }
    return parts.join(QLatin1Char(','));
}

QStringList ids(const AtlasComposer& atlas, const QString& text)
{
    const std::vector<AtlasComposer::Sheet> imports = importSheets(atlas);
    QStringList result;
    // Splitting comes before decoding, so an escaped comma stays inside its folder name.
    for (const QString& part : text.split(QLatin1Char(','))) {
        if (!part.startsWith(kImportPrefix)) {
            result << part;
            continue;
        }
        const QString name = QUrl::fromPercentEncoding(part.mid(kImportPrefix.size()).toUtf8());
        // Where two imports share a folder name, the first in the atlas's order is taken.
        const auto import = std::find_if(imports.begin(), imports.end(),
                                         [&name](const AtlasComposer::Sheet& s) { return folderName(s) == name; });
        if (import != imports.end())
            result << QString::fromStdWString(import->id);
        else
            g_log.warning(false, L"the import '%ls' of the last run is gone; the map opens without it",
                          name.toStdWString().c_str());
    }
    return result;
}

} // namespace tavila::stored_sheets
