#pragma once

// The sheets of the map as "/APP/opened_sheets" keeps them. An import sheet's id ("import_14") is
// dealt out anew at every start in the order the import folders are read, so the setting names an
// import by its folder ("import:Quays"), which stays; other sheets by their ids, joined with ",".

#include <QString>
#include <QStringList>

class AtlasComposer;

namespace tavila::stored_sheets {

// The setting's text for the sheet ids.
QString text(const AtlasComposer& atlas, const QStringList& ids);
// The sheet ids the setting's text names now: an import by its folder (left out when it is gone),
// any other entry as it stands, the numbered form of an older setting included, empty parts kept.
QStringList ids(const AtlasComposer& atlas, const QString& text);

} // namespace tavila::stored_sheets
