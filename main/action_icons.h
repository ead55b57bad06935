#pragma once

// Pictures for the named actions of the menus and toolbars. Each action the program knows takes
// the desktop icon theme's picture of its kind (the freedesktop names), and where the theme has
// none, or there is no theme, a small picture of the program's own, drawn here so that every
// machine shows one. An action the program does not know gets a badge with its first letter.

#include <QHash>
#include <QIcon>
#include <QString>

class QAction;

namespace tavila {

// The picture for the action of that name; the text gives the badge of an unknown one.
QIcon actionIcon(const QString& actionId, const QString& text);

// Gives every action without a picture its own.
void giveActionsIcons(const QHash<QString, QAction*>& actions);

} // namespace tavila
