/*
 * Builds comma-separated text from the top-level rows of a tree widget, passing each cell through
 * field, and hands the finished text to the system clipboard.
 */
#include "database_search/clipboard_text.h"

#include <QApplication>
#include <QClipboard>
#include <QTreeWidget>

namespace {

QString field(const QString& value)
{
    if (!value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char('"')) && !value.contains(QLatin1Char('\n')) &&
        !value.contains(QLatin1Char('\r')))
        return value;
    // Inner quotes are doubled before the outer pair is added, or the outer ones would be doubled
    // too: a"b becomes "a""b".
    QString quoted = value;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QString clipboardText(const QTreeWidget& tree, int columns)
{
    // Decided once for the whole walk, so an empty selection means every row.
    const bool all = tree.selectedItems().isEmpty();
    QString text;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = tree.topLevelItem(i);
        if (!all && !row->isSelected())
            continue;
        for (int c = 0; c < columns; ++c) {
            if (c > 0)
                text += QLatin1Char(',');
            text += field(row->text(c));
        }
        text += QLatin1String("\r\n");
    }
    return text;
}

void copyTreeToClipboard(const QTreeWidget& tree, int columns)
{
    QApplication::clipboard()->setText(clipboardText(tree, columns), QClipboard::Clipboard);
}
