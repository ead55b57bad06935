#pragma once

// The one item delegate that every typed table and tree of the system shares. Each cell names
// its editor kind in EditorKindRole and the kind's own value (input mask, list of choices, yes/no
// flag, picture path or colour) in EditorDataRole:
//   0 nothing editable      4 yes/no (combo)          8 picture file (file dialog at once)
//   1 unsigned integer       5 text (optional mask)   9 colour (colour dialog at once)
//   2 signed integer         6 one of a list (combo)  10 and above: the standard editor
//   3 real number            7 file name (file dialog at once)

#include "common/rovenna_export.h"

#include <QAbstractItemDelegate>
#include <QColor>
#include <QItemDelegate>
#include <QString>

namespace qex {

class ROVENNA_EXPORT VelmItemDelegate : public QItemDelegate {
    Q_OBJECT

public:
    static constexpr int EditorKindRole = Qt::UserRole + 42;
    static constexpr int EditorDataRole = Qt::UserRole + 43;

    enum EditorKind : unsigned {
        NoEditor = 0,
        UnsignedEditor = 1,
        SignedEditor = 2,
        RealEditor = 3,
        YesNoEditor = 4,
        TextEditor = 5,
        ChoiceEditor = 6,
        FileEditor = 7,
        PictureEditor = 8,
        ColourEditor = 9
    };

    // The dialogs of kinds 7 to 9, replaceable so that unattended runs and tests can answer them.
    // A null or empty file name, or an invalid colour, is a cancelled dialog.
    using FileDialog = QString (*)(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
    using ColourDialog = QColor (*)(const QColor& initial, QWidget* parent);
    static void setDialogs(FileDialog fileDialog, ColourDialog colourDialog);

    explicit VelmItemDelegate(QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static VelmItemDelegate* velmItemDelegate() { return m_itemDelegate; }

private:
    static VelmItemDelegate* const m_itemDelegate;
};

} // namespace qex
