/*
 * Lets the user give the points one icon, or a table of icons chosen by a value, each with its
 * zoom range. enterPage fills the widgets from the import configuration and leavePage writes them
 * back; m_multiple says which half of the page counts. Row 0 of the table is the default style and
 * the rows after it hold one value each, a layout that appending, deleting and saving all rely on.
 * IconTableEditor edits the value and zoom cells in place, while image files are picked through a
 * file dialog. Changes end in _resetMainButtons, which decides whether the user may go on.
 */
#include "import/digger_pages.h"

#include "common/filedriver/file_op.h"
#include "import/digger_sorcerer.h"
#include "import/import_data_connection.h"
#include "widgets/qex_scale_combo.h"
#include "widgets/qex_table_widget.h"

#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>

namespace digger {

namespace {

enum IconColumn { ColumnValue, ColumnImage, ColumnFile, ColumnMinZoom, ColumnMaxZoom };

constexpr int kIconSize = 32;
constexpr int kMostValues = 12;
const QColor kDefaultColour(160, 32, 0);

QString fileOf(const ImportStyle& style)
{
    return QString::fromStdWString(style.value(ImportStyle::ParamFileOriginal));
}

// A folder does not count as a file, so a path that names just the icon folder fails the test.
bool fileExists(const QString& file) { return !file.isEmpty() && QFileInfo(file).isFile(); }

} // namespace

IconTableEditor::IconTableEditor(PageIconStyles* page) : QItemDelegate(page), m_page(page) {}

// Returns no editor for the image and file columns, so these cannot be typed into; a double click
// on them opens the file dialog through _iconTableEdit.
QWidget* IconTableEditor::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    QWidget* editor = nullptr;
    if (index.column() == ColumnValue) {
        auto* line = new QLineEdit(parent);
        line->setFrame(false);
        editor = line;
    } else if (index.column() == ColumnMinZoom || index.column() == ColumnMaxZoom) {
        editor = new QExScaleCombo(parent);
    }
    // The delegate filters the editor's events to commit or close it on keys and loss of focus.
    // The cast is needed because this method is const and installEventFilter takes a non-const
    // object.
    if (editor)
        editor->installEventFilter(const_cast<IconTableEditor*>(this));
    return editor;
}

void IconTableEditor::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const QString text = index.data(Qt::EditRole).toString();
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->setText(text);
    } else if (auto* combo = qobject_cast<QExScaleCombo*>(editor)) {
        // A text the combo does not list leaves its selection as it is, as setting index -1 would
        // blank it.
        const int entry = combo->findText(text, Qt::MatchExactly);
        if (entry >= 0)
            combo->setCurrentIndex(entry);
    }
}

// Zoom ranges go back as the combo's text, which leavePage and _resetMainButtons turn into numbers
// with scanScale.
void IconTableEditor::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        model->setData(index, line->text(), Qt::EditRole);
    else if (auto* combo = qobject_cast<QComboBox*>(editor))
        model->setData(index, combo->currentText(), Qt::EditRole);
    // The page listens to no signal for changed cells, so without this call the buttons would not
    // follow an edit in the table.
    m_page->_resetMainButtons();
}

void IconTableEditor::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                           const QModelIndex&) const
{
    editor->setGeometry(option.rect);
}

// ------------------------------------------------------------------------------------------------

PageIconStyles::PageIconStyles(DiggerSorcerer* owner) : SorcererPage(owner, DiggerSorcerer::PageIconStyles)
{
    // clicked comes from the user and not from setChecked, so enterPage has to set m_multiple and
    // show the groups itself when it checks a radio button.
    connect(wizard->p3iconSingleRadio, &QRadioButton::clicked, this, &PageIconStyles::_singleSelected);
    connect(wizard->p3iconMultiFixRadio, &QRadioButton::clicked, this, &PageIconStyles::_multiFixSelected);
    connect(wizard->p3iconMultiColRadio, &QRadioButton::clicked, this, &PageIconStyles::_multiColSelected);
    connect(wizard->p3minZoomEdit, &QExScaleCombo::scaleChanged, this, &PageIconStyles::_resetMainButtons);
    connect(wizard->p3maxZoomEdit, &QExScaleCombo::scaleChanged, this, &PageIconStyles::_resetMainButtons);
    connect(wizard->p3iconPathEdit, &QLineEdit::textChanged, this, &PageIconStyles::_resetMainButtons);
    // _iconTableEdit has three overloads, so qOverload must name the one meant: the double click
    // passes its cell, the browse button below passes nothing.
    connect(wizard->p3iconTable, &QTableWidget::cellDoubleClicked, this,
            qOverload<int, int>(&PageIconStyles::_iconTableEdit));
    connect(wizard->p3browseMultiButton, &QPushButton::released, this, qOverload<>(&PageIconStyles::_iconTableEdit));
    connect(wizard->p3browseSingleButton, &QPushButton::released, this, &PageIconStyles::_iconBrowseSingle);
    connect(wizard->p3addButton, &QPushButton::released, this, &PageIconStyles::_iconTableAddRow);
    connect(wizard->p3delButton, &QPushButton::released, this, &PageIconStyles::_iconTableDelRow);
    // textActivated too is emitted for a choice by the user alone, so enterPage can select a
    // column without the rows being rebuilt.
    connect(wizard->p3styleColumnCombo, &QComboBox::textActivated, this, &PageIconStyles::_fillColumnStyles);

    QExTableWidget* table = wizard->p3iconTable;
    table->setColumn(ColumnValue, tr("Condition value"), 2);
    table->setColumn(ColumnImage, tr("Image"), 1);
    table->setColumn(ColumnFile, tr("Image file"), 4);
    table->setColumn(ColumnMinZoom, tr("Minimal zoom"), 2);
    table->setColumn(ColumnMaxZoom, tr("Maximal zoom"), 2);
    table->setIconSize(QSize(kIconSize, kIconSize));
    // Two pixels more than the icon, so a row is 34 high for an icon of 32.
    table->verticalHeader()->setDefaultSectionSize(kIconSize + 2);
    // The table does not take ownership of its delegate; the page, as its parent, deletes it.
    m_editor = new IconTableEditor(this);
    table->setItemDelegate(m_editor);
}

// For a source without icon styles (kind 0) this also clears the styles in the configuration, so
// the answer has a side effect.
bool PageIconStyles::isPageEnabled()
{
    import::ImportDataConnection* connection = wizard->connection();
    if (!enabled || !connection || !connection->isOpen())
        return false;
    if (connection->iconStyleKind() == 0) {
        wizard->config().clearStyles();
        return false;
    }
    return true;
}

// Starts in the folder of the current file when its name has a path, else in the wizard's icon
// folder: "icons/pub.png" opens "icons", a bare "pub.png" the icon folder. Cancelling returns the
// current name, so callers can store the result without asking whether the user cancelled.
QString PageIconStyles::browse(const QString& current)
{
    const bool hasFolder = current.contains(QLatin1Char('\\')) || current.contains(QLatin1Char('/'));
    const QString folder =
        QString::fromStdWString(hasFolder ? filedriver::FilePath(current.toStdWString()).extractFilePath()
                                          : filedriver::FilePath(wizard->iconFolder()));
    const QString chosen = QFileDialog::getOpenFileName(wizard, QString(), folder.isEmpty() ? QString() : folder,
                                                        tr("Image files") + QStringLiteral(" (*.png *.ico)"));
    if (chosen.isEmpty())
        return current;
    // The folder is remembered for more than the next dialog: folderImages searches it, and added
    // rows start with it.
    wizard->setIconFolder(filedriver::FilePath(chosen.toStdWString()).extractFilePath());
    return chosen;
}

void PageIconStyles::showGroups()
{
    wizard->p3iconSingleGroup->setVisible(!m_multiple);
    wizard->p3iconMultipleGroup->setVisible(m_multiple);
}

void PageIconStyles::_singleSelected()
{
    m_multiple = false;
    showGroups();
    wizard->p3styleColumnCombo->setEnabled(false);
    _resetMainButtons();
}

// Leaves the column combo alone, since enterPage hides it for the kind of source that offers this
// choice. _multiColSelected builds on this method and enables the combo afterwards.
void PageIconStyles::_multiFixSelected()
{
    m_multiple = true;
    showGroups();
    _resetMainButtons();
}

void PageIconStyles::_multiColSelected()
{
    _multiFixSelected();
    wizard->p3styleColumnCombo->setEnabled(true);
}

// Keeps the preview and the path together. When the path differs from the one shown, setText also
// triggers _resetMainButtons through textChanged.
void PageIconStyles::showSingle(const QString& file)
{
    wizard->p3previewLabel->setPixmap(wizard->iconPixmap(file, wizard->p3previewLabel->contentsRect().size()));
    wizard->p3iconPathEdit->setText(file);
}

void PageIconStyles::_iconBrowseSingle()
{
    const QString file = browse(wizard->p3iconPathEdit->text());
    if (!file.isEmpty()) {
        showSingle(file);
        _resetMainButtons();
    }
}

void PageIconStyles::_iconTableEdit(int row, int column)
{
    QExTableWidget* table = wizard->p3iconTable;
    // The row is -1 when the browse button is used with no current cell, and the two items are
    // written to below, so both must exist.
    if ((column != ColumnImage && column != ColumnFile) || row < 0 || !table->item(row, ColumnImage) ||
        !table->item(row, ColumnFile))
        return;
    const QString file = browse(table->tableCellText(row, ColumnFile));
    if (!file.isEmpty()) {
        table->item(row, ColumnFile)->setText(file);
        table->item(row, ColumnImage)->setIcon(QIcon(wizard->iconPixmap(file, QSize(kIconSize, kIconSize))));
    }
    _resetMainButtons();
}

void PageIconStyles::_iconTableEdit(int row) { _iconTableEdit(row, ColumnFile); }

void PageIconStyles::_iconTableEdit() { _iconTableEdit(wizard->p3iconTable->currentRow(), ColumnFile); }

// Adds a row at the end. The zoom range is stored as printed text, the form the delegate's combo
// and scanScale work with.
void PageIconStyles::appendRow(const QString& value, const QString& file, int minScale, int maxScale)
{
    QExTableWidget* table = wizard->p3iconTable;
    const int row = table->rowCount();
    table->insertRow(row);
    // The first row is the default style, whose value is a fixed label, so it gets a text box
    // where the others get an editable one. The choice rests on the row count, so the default has
    // to be appended to an empty table.
    if (row == 0)
        table->createTextBox(row, ColumnValue, value, kDefaultColour);
    else
        table->createEditBox(row, ColumnValue, value);
    table->createIconBox(row, ColumnImage, QIcon(wizard->iconPixmap(file, QSize(kIconSize, kIconSize))));
    table->createTextBox(row, ColumnFile, file, Qt::black);
    table->createEditBox(row, ColumnMinZoom, QExScaleCombo::printScale(minScale));
    table->createEditBox(row, ColumnMaxZoom, QExScaleCombo::printScale(maxScale));
}

// The new row has no value and just a folder as its file, so _resetMainButtons holds the user on
// the page until both are filled in.
void PageIconStyles::_iconTableAddRow()
{
    const ImportStyle& defaults = wizard->config().m_defaultStyle;
    appendRow(QString(), QString::fromStdWString(wizard->iconFolder()), defaults.minScale(), defaults.maxScale());
    _resetMainButtons();
}

void PageIconStyles::_iconTableDelRow()
{
    QExTableWidget* table = wizard->p3iconTable;
    QList<int> rows;
    // Row 0 is passed over even when selected, because leavePage reads the default style from it.
    for (const QModelIndex& index : table->selectionModel()->selectedRows())
        if (index.row() > 0)
            rows << index.row();
    // Rows are removed from the bottom up, as each removal shifts those below it. With 2 and 4
    // selected, removing 2 first would turn 4 into 3, and the wrong row would go next.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int row : rows)
        table->removeRow(row);
    _resetMainButtons();
}

// Full paths of the images in the icon folder, the .ico files before the .png files. findFile is
// given the folder separately and its results are joined to it here.
QStringList PageIconStyles::folderImages() const
{
    QStringList files;
    for (const wchar_t* mask : {L"*.ico", L"*.png"})
        for (const filedriver::FilePath& file : filedriver::FileOp::findFile(wizard->iconFolder(), mask, false))
            files << QString::fromStdWString(wizard->iconFolder() + file);
    return files;
}

// Rebuilds the rows below the default from the values of a column. The prompt, or a missing
// connection, leaves just the default row.
void PageIconStyles::_fillColumnStyles(const QString& column)
{
    QExTableWidget* table = wizard->p3iconTable;
    // Keeps the default row if there is one; min() stops an empty table from growing a blank row.
    table->setRowCount(std::min(table->rowCount(), 1));
    if (column == wizard->text(DiggerSorcerer::SelectColumn) || !wizard->connection())
        return;
    bool complete = true;
    const std::vector<ImportStyle> styles = wizard->connection()->iconStyles(column.toStdWString(), kMostValues, complete);
    const QStringList images = folderImages();
    const ImportStyle& defaults = wizard->config().m_defaultStyle;
    // Starts at 1 to match the table, where row 0 is the default.
    int row = 1;
    for (const ImportStyle& style : styles) {
        // Images are dealt out in turn and reused when they run out: with 3 images rows 1, 2, 3
        // and 4 get images 1, 2, 0 and 1. The style's own file is used when the folder has no
        // images.
        const QString file = images.isEmpty() ? fileOf(style) : images[row % images.size()];
        appendRow(QString::fromStdWString(style.distinctStyle()), file, defaults.minScale(), defaults.maxScale());
        ++row;
    }
    wizard->p3infoLabel->setVisible(!complete);
    _resetMainButtons();
}

void PageIconStyles::enterPage()
{
    import::ImportDataConnection* connection = wizard->connection();
    // Kind 2 offers the fixed list of styles, other kinds a choice of column. Without a connection
    // the page acts as for kind 1.
    const int kind = connection ? connection->iconStyleKind() : 1;
    wizard->p3iconMultiFixRadio->setVisible(kind == 2);
    wizard->p3iconMultiColRadio->setVisible(kind != 2);
    wizard->p3styleColumnCombo->setVisible(kind != 2);

    ImportConfig& config = wizard->config();
    // While the default style still has the built-in image, the first .png of the icon folder
    // takes its place. Once another file is set the test fails, so a choice made earlier is kept.
    if (fileOf(config.m_defaultStyle) == QString::fromStdWString(ImportConfig::defaultImage())) {
        const auto pngs = filedriver::FileOp::findFile(wizard->iconFolder(), L"*.png", false);
        if (!pngs.empty())
            config.m_defaultStyle.set(ImportStyle::ParamFileOriginal, wizard->iconFolder() + pngs.front());
    }
    const ImportStyle& defaults = config.m_defaultStyle;
    showSingle(fileOf(defaults));
    wizard->p3minZoomEdit->setScale(defaults.minScale());
    wizard->p3maxZoomEdit->setScale(defaults.maxScale());

    QExTableWidget* table = wizard->p3iconTable;
    // The table must be empty before the default row goes in, since appendRow treats the row it
    // adds at 0 as the default.
    table->setRowCount(0);
    appendRow(wizard->text(DiggerSorcerer::DefaultValue), fileOf(defaults), defaults.minScale(), defaults.maxScale());

    QComboBox* columns = wizard->p3styleColumnCombo;
    columns->clear();
    columns->addItem(wizard->text(DiggerSorcerer::SelectColumn));
    for (const ImportColumn& column : config.m_columns) {
        columns->addItem(QString::fromStdWString(column.name));
        // There is no break, so if several columns had the flag the last one would be selected.
        if (column.meaning & ImportColumn::MeaningIcon)
            columns->setCurrentIndex(columns->count() - 1);
    }

    // Stored styles are shown as they were left, with their files and zoom ranges. Calling
    // _fillColumnStyles here would replace them with fresh rows.
    if (!config.m_styles.empty()) {
        m_multiple = true;
        showGroups();
        if (kind == 2) {
            wizard->p3iconMultiFixRadio->setChecked(true);
        } else {
            columns->setEnabled(true);
            wizard->p3iconMultiColRadio->setChecked(true);
        }
        for (const ImportStyle& style : config.m_styles)
            appendRow(QString::fromStdWString(style.distinctStyle()), fileOf(style), style.minScale(), style.maxScale());
    } else {
        m_multiple = false;
        showGroups();
        columns->setEnabled(false);
        wizard->p3iconSingleRadio->setChecked(true);
        // The rows are prepared although the single icon is showing, so a column selected above
        // already has its values in the table if the user switches over.
        _fillColumnStyles(columns->currentText());
    }
    wizard->p3infoLabel->hide();
    _resetMainButtons();
}

// Rebuilds the styles from the widgets. With a single icon m_styles stays empty, and enterPage
// reads an empty list as that choice.
void PageIconStyles::leavePage()
{
    ImportConfig& config = wizard->config();
    // Just the icon bit is cleared, so the meanings other pages set on a column are kept.
    for (ImportColumn& column : config.m_columns)
        column.meaning &= ~ImportColumn::MeaningIcon;
    config.m_styles.clear();
    QExTableWidget* table = wizard->p3iconTable;
    if (m_multiple) {
        for (int row = 0; row < table->rowCount(); ++row) {
            const int minScale = QExScaleCombo::scanScale(table->tableCellText(row, ColumnMinZoom));
            const int maxScale = QExScaleCombo::scanScale(table->tableCellText(row, ColumnMaxZoom));
            const std::wstring file = table->tableCellText(row, ColumnFile).toStdWString();
            // The default row has no value to match, so it becomes m_defaultStyle and is not added
            // to the list.
            if (row == 0) {
                config.m_defaultStyle = ImportStyle(ImportStyle::ObjectIcon, minScale, maxScale);
                config.m_defaultStyle.set(ImportStyle::ParamFileOriginal, file);
                continue;
            }
            // The table row is passed as the style's number, so numbering starts at 1 and follows
            // the order on the page.
            ImportStyle style(ImportStyle::ObjectIcon, table->tableCellText(row, ColumnValue).toStdWString(),
                              std::uint16_t(row), minScale, maxScale);
            style.set(ImportStyle::ParamFileOriginal, file);
            config.m_styles.push_back(style);
        }
        // With the prompt selected the name matches no column, unless one is called the same, and
        // nothing is flagged.
        const std::wstring iconColumn = wizard->p3styleColumnCombo->currentText().toStdWString();
        for (ImportColumn& column : config.m_columns)
            if (column.name == iconColumn)
                column.meaning |= ImportColumn::MeaningIcon;
    } else {
        config.m_defaultStyle =
            ImportStyle(ImportStyle::ObjectIcon, wizard->p3minZoomEdit->scale(), wizard->p3maxZoomEdit->scale());
        config.m_defaultStyle.set(ImportStyle::ParamFileOriginal, wizard->p3iconPathEdit->text().toStdWString());
    }
    config.processStyles();
}

// In the table each row, the default included, needs a value, an existing file and a maximal zoom
// not below the minimal; equal limits pass. The loop ends at the first row that fails. A single
// icon needs the same but for the value.
void PageIconStyles::_resetMainButtons()
{
    bool next = true;
    if (m_multiple) {
        QExTableWidget* table = wizard->p3iconTable;
        for (int row = 0; row < table->rowCount() && next; ++row)
            next = !table->tableCellText(row, ColumnValue).isEmpty() &&
                   fileExists(table->tableCellText(row, ColumnFile)) &&
                   QExScaleCombo::scanScale(table->tableCellText(row, ColumnMaxZoom)) >=
                       QExScaleCombo::scanScale(table->tableCellText(row, ColumnMinZoom));
    } else {
        next = fileExists(wizard->p3iconPathEdit->text()) &&
               wizard->p3maxZoomEdit->scale() >= wizard->p3minZoomEdit->scale();
    }
    resetButtons(true, next);
}

} // namespace digger
