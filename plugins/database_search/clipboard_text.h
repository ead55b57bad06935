#pragma once

// The rows of a results tree as text for the clipboard: the given number of leading columns of
// each row joined by ",", every row ended by "\r\n"; the selected rows in tree order, or every
// row when none is selected. A value holding a comma, a quote or a line break is quoted with its
// quotes doubled, so that a spreadsheet reads the columns where they are.

#include "database_search/dbs_types.h"

#include <QString>

class QTreeWidget;

DBS_EXPORT QString clipboardText(const QTreeWidget& tree, int columns);
// Puts the text on the system clipboard.
DBS_EXPORT void copyTreeToClipboard(const QTreeWidget& tree, int columns);
