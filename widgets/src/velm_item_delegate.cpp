#include "widgets/velm_item_delegate.h"

#include "common/colour.h"
#include "widgets/qex_pixmap.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDoubleValidator>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QSpinBox>
#include <QValidator>

#include <limits>

namespace qex {

namespace {

// Decimal texts of 0 .. 4294967295: the whole range of an unsigned cell, so that editing a large
// value never clamps it.
class UnsignedValidator : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int&) const override
    {
        if (input.isEmpty())
            return Intermediate;
        if (input.size() > 10)
            return Invalid;
        for (const QChar c : input)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return Invalid;
        return input.toULongLong() <= std::numeric_limits<std::uint32_t>::max() ? Acceptable : Invalid;
    }
};

QString defaultFileDialog(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QColor defaultColourDialog(const QColor& initial, QWidget* parent)
{
    return QColorDialog::getColor(initial, parent);
}

VelmItemDelegate::FileDialog g_fileDialog = defaultFileDialog;
VelmItemDelegate::ColourDialog g_colourDialog = defaultColourDialog;

unsigned kindOf(const QModelIndex& index)
{
    return index.data(VelmItemDelegate::EditorKindRole).toUInt();
}

QColor opaqueColour(const QVariant& value)
{
    const velm::Colour colour(value.toUInt());
    return QColor(static_cast<int>(colour.rValue()), static_cast<int>(colour.gValue()),
                  static_cast<int>(colour.bValue()));
}

// Writes a derived role only when it changes, so that painting never makes the view paint again.
void refresh(const QModelIndex& index, int role, const QVariant& value)
{
    if (index.data(role) != value)
        const_cast<QAbstractItemModel*>(index.model())->setData(index, value, role);
}

} // namespace

VelmItemDelegate* const VelmItemDelegate::m_itemDelegate = new VelmItemDelegate;

void VelmItemDelegate::setDialogs(FileDialog fileDialog, ColourDialog colourDialog)
{
    g_fileDialog = fileDialog ? fileDialog : defaultFileDialog;
    g_colourDialog = colourDialog ? colourDialog : defaultColourDialog;
}

VelmItemDelegate::VelmItemDelegate(QObject* parent) : QItemDelegate(parent)
{
    qRegisterMetaType<QAbstractItemDelegate::EndEditHint>("QAbstractItemDelegate::EndEditHint");
}

QWidget* VelmItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const
{
    auto* model = const_cast<QAbstractItemModel*>(index.model());
    QWidget* editor = nullptr;
    switch (kindOf(index)) {
    case NoEditor:
        return nullptr;
    case UnsignedEditor: {
        auto* edit = new QLineEdit(parent);
        edit->setValidator(new UnsignedValidator(edit));
        editor = edit;
        break;
    }
    case SignedEditor: {
        auto* spin = new QSpinBox(parent);
        spin->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        editor = spin;
        break;
    }
    case RealEditor: {
        auto* edit = new QLineEdit(QString::number(index.data(Qt::DisplayRole).toDouble(), 'g', 6), parent);
        auto* validator = new QDoubleValidator(edit);
        validator->setLocale(QLocale::c());
        edit->setValidator(validator);
        editor = edit;
        break;
    }
    case YesNoEditor: {
        auto* combo = new QComboBox(parent);
        combo->addItem(QItemDelegate::tr("no"), false);
        combo->addItem(QItemDelegate::tr("yes"), true);
        editor = combo;
        break;
    }
    case TextEditor: {
        auto* edit = new QLineEdit(index.data(Qt::DisplayRole).toString(), parent);
        const QString mask = index.data(EditorDataRole).toString();
        if (!mask.isEmpty())
            edit->setInputMask(mask);
        editor = edit;
        break;
    }
    case ChoiceEditor: {
        auto* combo = new QComboBox(parent);
        combo->addItems(index.data(EditorDataRole).toStringList());
        editor = combo;
        break;
    }
    case FileEditor: {
        const QString current = index.data(Qt::DisplayRole).toString();
        const int dot = current.lastIndexOf(QLatin1Char('.'));
        const QString filter = QStringLiteral("*.") + (dot >= 0 ? current.mid(dot + 1) : QStringLiteral("*"));
        const QString chosen = g_fileDialog(parent, QString(), current, filter);
        if (!chosen.isEmpty())
            model->setData(index, chosen, Qt::DisplayRole);
        return nullptr;
    }
    case PictureEditor: {
        const QString chosen =
            g_fileDialog(parent, QString(), index.data(EditorDataRole).toString(), QStringLiteral("*.png *.ico"));
        if (!chosen.isEmpty()) {
            model->setData(index, chosen, EditorDataRole);
            model->setData(index, QPixmap(QExPixmap(chosen)), Qt::DecorationRole);
        }
        return nullptr;
    }
    case ColourEditor: {
        const QColor chosen = g_colourDialog(opaqueColour(index.data(EditorDataRole)), parent);
        if (chosen.isValid()) {
            const velm::Colour colour(static_cast<unsigned char>(chosen.red()),
                                      static_cast<unsigned char>(chosen.green()),
                                      static_cast<unsigned char>(chosen.blue()));
            model->setData(index, colour.value(), EditorDataRole);
        }
        return nullptr;
    }
    default:
        editor = QItemDelegate::createEditor(parent, option, index);
        break;
    }
    if (editor)
        editor->installEventFilter(const_cast<VelmItemDelegate*>(this));
    return editor;
}

void VelmItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    switch (kindOf(index)) {
    case NoEditor:
    case RealEditor:
    case FileEditor:
    case PictureEditor:
    case ColourEditor:
        return;
    case UnsignedEditor:
        if (auto* edit = qobject_cast<QLineEdit*>(editor))
            edit->setText(QString::number(index.data(Qt::DisplayRole).toString().toUInt()));
        return;
    case SignedEditor:
        if (auto* spin = qobject_cast<QSpinBox*>(editor))
            spin->setValue(index.data(Qt::DisplayRole).toString().toInt());
        return;
    case YesNoEditor:
        if (auto* combo = qobject_cast<QComboBox*>(editor))
            combo->setCurrentIndex(combo->findData(index.data(EditorDataRole).toBool()));
        return;
    case ChoiceEditor:
        if (auto* combo = qobject_cast<QComboBox*>(editor))
            combo->setCurrentIndex(
                combo->findText(index.data(Qt::DisplayRole).toString(), Qt::MatchExactly | Qt::MatchCaseSensitive));
        return;
    default:
        QItemDelegate::setEditorData(editor, index);
        return;
    }
}

void VelmItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    switch (kindOf(index)) {
    case NoEditor:
    case FileEditor:
    case PictureEditor:
    case ColourEditor:
        return;
    case UnsignedEditor:
        if (auto* edit = qobject_cast<QLineEdit*>(editor))
            model->setData(index, QString::number(edit->text().toUInt()), Qt::EditRole);
        return;
    case SignedEditor:
        if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
            spin->interpretText();
            model->setData(index, QString::number(spin->value()), Qt::EditRole);
        }
        return;
    case YesNoEditor:
        if (auto* combo = qobject_cast<QComboBox*>(editor))
            model->setData(index, combo->currentData().toBool(), EditorDataRole);
        return;
    case ChoiceEditor:
        if (auto* combo = qobject_cast<QComboBox*>(editor))
            model->setData(index, combo->currentText(), Qt::EditRole);
        return;
    default:
        QItemDelegate::setModelData(editor, model, index);
        return;
    }
}

void VelmItemDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const
{
    const unsigned kind = kindOf(index);
    if (editor && kind != FileEditor && kind != PictureEditor && kind != ColourEditor)
        editor->setGeometry(option.rect);
}

void VelmItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    switch (kindOf(index)) {
    case YesNoEditor:
        refresh(index, Qt::DisplayRole,
                index.data(EditorDataRole).toUInt() == 1 ? QItemDelegate::tr("yes") : QItemDelegate::tr("no"));
        break;
    case PictureEditor: {
        // Loaded once: the picture dialog sets the decoration itself when the file changes.
        const QString path = index.data(EditorDataRole).toString();
        if (!QFileInfo(path).fileName().isEmpty() && !index.data(Qt::DecorationRole).isValid())
            const_cast<QAbstractItemModel*>(index.model())
                ->setData(index, QPixmap(QExPixmap(path)), Qt::DecorationRole);
        break;
    }
    case ColourEditor:
        refresh(index, Qt::BackgroundRole, opaqueColour(index.data(EditorDataRole)));
        break;
    default:
        break;
    }
    QItemDelegate::paint(painter, option, index);
}

} // namespace qex
