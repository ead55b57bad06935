#pragma once

// What several journeys do in the same panels: the search panel's name field and its results,
// the bubble of a click on the map, a choice in a combo box, a dock closed.

#include "tests/journeys/journey.h"

namespace orbisk::journeys {

// Types the text into the value cell of the search panel's "Name" row, as a person edits a table
// cell.
void typeSearchName(Journey& journey, const QString& text);
// Waits until the results show the name under a category whose text begins with the category
// (any category when it is empty), chosen in the category tree as a person chooses it.
void expectSearchResult(Journey& journey, const QString& category, const QString& name);
// The names that the bubble of a click at the point shows, paging through what lies there; the
// bubble is closed again.
QStringList bubbleNames(Journey& journey, QPoint at);
// Opens the combo box and chooses the entry that begins with the text.
void chooseInCombo(const Screen& screen, const QString& objectName, const QString& entry);
// Closes the dock of that object name by its close button and waits until it is gone.
void closeDock(const Screen& screen, const QString& objectName);

} // namespace orbisk::journeys
