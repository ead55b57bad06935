/*
 * Drives the first two pages of the import wizard: choosing a new or stored import, then
 * connecting it to its data source. The pages keep little themselves; the mode, configuration,
 * connection and widgets belong to the wizard they share. On the first page leavePage loads the
 * chosen import and drops the old connection, which lets the second page open the right one. There
 * refresh does the opening and fills the widgets, and the handlers change the configuration, close
 * the connection and call it again. Leaving the second page fits the stored column settings to the
 * columns the source has now.
 */
#include "import/sorcerer_page.h"

#include "common/filedriver/file_op.h"
#include "import/digger_sorcerer.h"
#include "import/import_core.h"
#include "import/text_decoder.h"
#include "widgets/qex_table_widget.h"

#include <QRegularExpression>
#include <QTableWidget>
#include <QRegularExpressionValidator>

namespace digger {

SorcererPage::SorcererPage(DiggerSorcerer* owner, int index) : wizard(owner), m_index(index) {}

// Next needs both the page's own condition and a page to go to; a negative page number means there
// is none in that direction.
void SorcererPage::resetButtons(bool restore, bool nextCondition)
{
    wizard->wRestore->setEnabled(restore);
    wizard->wBack->setEnabled(wizard->previousPage(m_index) >= 0);
    wizard->wNext->setEnabled(nextCondition && wizard->nextPage(m_index) >= 0);
}

// ------------------------------------------------------------------------------------------------

namespace {

// Column positions in the table of imports. The Id column carries the name used to find, load and
// delete an import.
enum ImportColumnIndex { ColumnId, ColumnName, ColumnDetail };

// Anything from the last "." on removed: the name of an import packed as "name.mca".
std::wstring withoutExtension(const std::wstring& name)
{
    const auto dot = name.rfind(L'.');
    return dot == std::wstring::npos ? name : name.substr(0, dot);
}

} // namespace

PageMakeOrEdit::PageMakeOrEdit(DiggerSorcerer* owner) : SorcererPage(owner, DiggerSorcerer::PageMakeOrEdit)
{
    connect(wizard->p0makeImportRadio, &QRadioButton::clicked, this, &PageMakeOrEdit::_makeSelected);
    connect(wizard->p0makeImportEdit, &QLineEdit::textChanged, this, &PageMakeOrEdit::_resetMainButtons);
    connect(wizard->p0editImportRadio, &QRadioButton::clicked, this, &PageMakeOrEdit::_editSelected);
    connect(wizard->p0editImportTable, &QTableWidget::currentCellChanged, this, &PageMakeOrEdit::_resetMainButtons);
    connect(wizard->p0editImportDelete, &QPushButton::released, this, &PageMakeOrEdit::_deleteSelected);

    // Mode 1 offers both choices, 2 makes a new import and 3 edits a stored one. Visibility
    // follows the mode at construction and stays when the radio buttons change the mode later.
    const int mode = wizard->mode();
    QWidget* const everything[] = {wizard->p0makeImportRadio, wizard->p0makeImportText,  wizard->p0makeImportEdit,
                                   wizard->p0editImportRadio, wizard->p0editImportTable, wizard->p0editImportDelete,
                                   wizard->p0lineSpacer};
    for (QWidget* widget : everything)
        widget->setVisible(mode == 1 && widget != wizard->p0makeImportText);
    // A wizard started for a new import shows just the label and the name field, without the radio
    // buttons or the table.
    if (mode == 2) {
        wizard->p0makeImportText->show();
        wizard->p0makeImportEdit->show();
    }

    // Every character but those a file name cannot hold, and the dot, which would make a name
    // read as a packed archive.
    wizard->p0makeImportEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[^?/|:<>\".*\\\\]*")), wizard->p0makeImportEdit));

    QExTableWidget* table = wizard->p0editImportTable;
    table->setColumn(ColumnId, QStringLiteral("Id"), 0);
    table->setColumn(ColumnName, tr("Name"), 1);
    table->setColumn(ColumnDetail, tr("Detail"), 4);
    fillTable();
}

// Appends a row for each folder entry that can be read as an import. Entries with an unfit name,
// no access or an unknown driver are passed over without a message.
void PageMakeOrEdit::fillTable()
{
    QExTableWidget* table = wizard->p0editImportTable;
    const filedriver::FilePath& folder = wizard->importsFolder();
    if (!folder.empty()) {
        for (const filedriver::FilePath& entry : filedriver::FileOp::findFile(folder, L"*", true)) {
            // The id is the folder entry's own name, never the one the description stores: Delete
            // removes what the id names.
            const std::wstring id = withoutExtension(entry);
            if (!isImportName(id))
                continue;
            const filedriver::FilePath path = filedriver::FilePath(folder + entry).completeDirectoryName();
            const filedriver::FilePath file = path + L"digger_config.xml";
            if (!filedriver::FileOp::isAccessAllowed(path, true) || !filedriver::FileOp::isAccessAllowed(file, false))
                continue;
            ImportConfig config;
            config.load(file);
            import::ImportDataConnection* connection = wizard->core().createConnection(config.m_driver);
            // The connection is made just to describe the source and is never opened. Without a
            // driver to make it there is nothing to describe, so the entry is left out.
            if (!connection)
                continue;
            const std::wstring detail =
                wizard->core().driverCaption(config.m_driver) + L"\n" + connection->describe(config.m_openConfig);
            // Released before the next entry, so no connection of the listing outlives its row.
            wizard->core().releaseConnection(connection);
            const int row = table->rowCount();
            table->setRowCount(row + 1);
            table->createTextBox(row, ColumnName, QString::fromStdWString(config.m_name), Qt::black);
            table->createTextBox(row, ColumnDetail, QString::fromStdWString(detail), Qt::black);
            table->createTextBox(row, ColumnId, QString::fromStdWString(id), Qt::black);
        }
    }
    // Sorting moves the rows, so other methods find an import by the text in its Id column and not
    // by the order of insertion.
    table->sortItems(ColumnName, Qt::AscendingOrder);
    table->resizeRowsToContents();
    // With nothing stored there is nothing to edit.
    if (table->rowCount() == 0)
        wizard->p0editImportRadio->setEnabled(false);
}

void PageMakeOrEdit::_makeSelected()
{
    // The mode is set first because _resetMainButtons decides by it.
    wizard->setMode(2);
    wizard->p0makeImportEdit->setEnabled(true);
    wizard->p0editImportTable->setEnabled(false);
    wizard->p0editImportDelete->setEnabled(false);
    _resetMainButtons();
}

// Turns to editing a stored import, and makes sure a row is current when there is one, since Next
// depends on it in this mode.
void PageMakeOrEdit::_editSelected()
{
    wizard->setMode(3);
    wizard->p0makeImportEdit->setEnabled(false);
    wizard->p0editImportTable->setEnabled(true);
    wizard->p0editImportDelete->setEnabled(true);
    QExTableWidget* table = wizard->p0editImportTable;
    if (table->selectedItems().isEmpty() && table->rowCount() > 0)
        table->setCurrentCell(0, ColumnName);
    _resetMainButtons();
}

// Shows the import the wizard already holds, so that coming back to this page keeps the choice: a
// stored one is selected in the table, otherwise the page turns to making a new one.
void PageMakeOrEdit::enterPage()
{
    QExTableWidget* table = wizard->p0editImportTable;
    const QString id = QString::fromStdWString(wizard->config().m_id);
    int found = -1;
    for (int row = 0; row < table->rowCount() && found < 0; ++row)
        if (!id.isEmpty() && table->tableCellText(row, ColumnId) == id)
            found = row;
    if (found >= 0) {
        // setChecked does not emit clicked, so the handler is called by hand. It may select the
        // first row; the right one is made current afterwards.
        _editSelected();
        wizard->p0editImportRadio->setChecked(true);
        table->setCurrentCell(found, ColumnName);
        return;
    }
    wizard->setMode(2);
    wizard->p0makeImportEdit->setEnabled(true);
    table->setEnabled(false);
    wizard->p0editImportDelete->setEnabled(false);
    _resetMainButtons();
    wizard->p0makeImportRadio->setChecked(true);
    // A changed text emits textChanged, which works out the Next button again for the name now
    // shown.
    wizard->p0makeImportEdit->setText(QString::fromStdWString(wizard->config().m_name));
}

// Loads the import chosen here unless the wizard already holds it. Returning early in that case
// keeps the settings and the connection made on later pages.
void PageMakeOrEdit::leavePage()
{
    std::wstring folderName;
    const QString typed = wizard->p0makeImportEdit->text();
    if (wizard->mode() == 2)
        folderName = filedriver::FileOp::suggestFileName(typed.toStdWString(), true);
    else if (wizard->mode() == 3 && wizard->p0editImportTable->currentRow() >= 0)
        folderName = wizard->p0editImportTable->tableCellText(-1, ColumnId).toStdWString();
    else
        return;
    if (folderName == wizard->config().m_id)
        return;
    wizard->loadImport(withoutExtension(folderName));
    // The name is set after loading, so that the load cannot replace it. It keeps the text as
    // typed, while the folder name comes from suggestFileName.
    if (wizard->mode() == 2)
        wizard->config().m_name = typed.toStdWString();
    // The open connection belonged to the import held before; without it the next page makes one
    // from the new configuration.
    wizard->releaseConnection();
}

// Deletes the stored import of the current row. The id is read before the row goes, because it
// exists just in that row's cell.
void PageMakeOrEdit::_deleteSelected()
{
    QExTableWidget* table = wizard->p0editImportTable;
    const int row = table->currentRow();
    if (row < 0 || table->selectedItems().isEmpty())
        return;
    wizard->deleteImport(table->tableCellText(row, ColumnId).toStdWString());
    table->removeRow(row);
    // Once the last import is gone the page falls back to making a new one. _makeSelected is
    // called by hand, as setChecked emits no clicked.
    if (table->rowCount() == 0) {
        wizard->p0editImportRadio->setEnabled(false);
        wizard->p0makeImportRadio->setChecked(true);
        _makeSelected();
    }
}

// A new import needs a name that is not empty and not yet in the table. The comparison is exact:
// with "Roads" listed, "Roads" blocks Next and "roads" does not. Editing needs a current row; in
// mode 1 Next stays disabled.
void PageMakeOrEdit::_resetMainButtons()
{
    bool next = false;
    if (wizard->mode() == 2) {
        const QString typed = wizard->p0makeImportEdit->text();
        next = !typed.isEmpty();
        QExTableWidget* table = wizard->p0editImportTable;
        for (int row = 0; row < table->rowCount() && next; ++row)
            next = table->tableCellText(row, ColumnName) != typed;
    } else if (wizard->mode() == 3) {
        next = wizard->p0editImportTable->currentRow() >= 0;
    }
    resetButtons(false, next);
}

// ------------------------------------------------------------------------------------------------

PageConnection::PageConnection(DiggerSorcerer* owner) : SorcererPage(owner, DiggerSorcerer::PageConnection)
{
    connect(wizard->p1driverCombo, &QComboBox::activated, this, &PageConnection::_driverSelection);
    connect(wizard->p1makeDriverButton, &QPushButton::released, this, &PageConnection::_gatherInformation);
    connect(wizard->p1editDriverButton, &QPushButton::released, this, &PageConnection::_gatherInformation);
    connect(wizard->p1firstRowCheckBox, &QCheckBox::clicked, this, &PageConnection::_firstRowChosen);
    connect(wizard->p1codePageCombo, &QComboBox::activated, this, &PageConnection::_codePageChosen);
    // The caption is translated for display, while the untranslated name goes along as item data,
    // which is what the configuration stores.
    for (int i = 0; i < meatparser_private::kTextCodePageCount; ++i)
        wizard->p1codePageCombo->addItem(tr(meatparser_private::kTextCodePages[i].caption),
                                         QString::fromLatin1(meatparser_private::kTextCodePages[i].name));
    // _driverSelection takes entry i for driver i - 1, so these entries have to follow exactly one
    // that stands for no driver.
    for (const std::string& name : wizard->core().driverNames())
        wizard->p1driverCombo->addItem(QString::fromStdWString(wizard->core().driverCaption(name)));
}

void PageConnection::showStatus(Status status)
{
    // Indexed by the status value, so the colours must stand in the order of the enum. The first
    // is a placeholder: StatusNone takes the window colour below, which also removes the colour of
    // an earlier status.
    static const QColor kColours[] = {QColor(), QColor(128, 255, 160), QColor(255, 64, 0)};
    QLabel* label = wizard->p1statusStatic;
    label->setText(wizard->text(status == StatusNone        ? DiggerSorcerer::NotAvailable
                                : status == StatusConnected ? DiggerSorcerer::Connected
                                                            : DiggerSorcerer::ConnectionFailed));
    QPalette palette = label->palette();
    palette.setColor(label->backgroundRole(), status == StatusNone ? QPalette().color(QPalette::Window)
                                                                   : kColours[status]);
    label->setPalette(palette);
    label->setAlignment(status == StatusNone ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignHCenter | Qt::AlignTop);
    label->setLineWidth(status == StatusNone ? 0 : 2);
}

// Brings the connection in line with the configuration and shows the result. It makes a connection
// if a driver is set and none exists, asks for a source if none is named, and opens it if it is
// closed. A connection already open is left as it is, which is why the handlers close it before
// calling this.
void PageConnection::refresh()
{
    ImportConfig& config = wizard->config();
    if (!wizard->connection() && !config.m_driver.empty())
        wizard->openConnection(config.m_driver);
    import::ImportDataConnection* connection = wizard->connection();
    // A cancelled file dialog returns the empty configuration it was given, so nothing is opened
    // and the page shows no status instead of a failure.
    if (connection && config.m_openConfig.empty())
        config.m_openConfig = connection->gatherInformation(config.m_openConfig);
    bool failed = false;
    if (connection && !config.m_openConfig.empty() && !connection->isOpen()) {
        // The choices for the first row and code page are handed over before open, so that they
        // are in place when the source is read.
        connection->setFirstRow(config.m_firstRow);
        connection->setCodePage(config.m_codePage);
        failed = !connection->open(config.m_openConfig);
    }
    const std::string encoding = connection && connection->isOpen() ? connection->textEncoding() : std::string();
    // A source that names no text encoding gets no code page choice.
    wizard->p1codePageGroup->setVisible(!encoding.empty());
    const int codePage = wizard->p1codePageCombo->findData(QString::fromStdString(config.m_codePage));
    // A code page not in the list falls back to the first entry.
    wizard->p1codePageCombo->setCurrentIndex(codePage < 0 ? 0 : codePage);
    // The source's answer shows what it took the first row for, chosen or guessed.
    const int firstRow = connection && connection->isOpen() ? connection->firstRow() : 0;
    wizard->p1firstRowCheckBox->setVisible(firstRow != 0);
    wizard->p1firstRowCheckBox->setChecked(firstRow == ImportConfig::FirstRowNames);

    if (connection && connection->isOpen()) {
        const QString caption = QString::fromStdWString(wizard->core().driverCaption(connection->driverName()));
        const int entry = wizard->p1driverCombo->findText(caption, Qt::MatchExactly);
        wizard->p1driverCombo->setCurrentIndex(entry < 0 ? 0 : entry);
        wizard->p1driverStatic->setText(caption);
        QString info = QString::fromStdWString(connection->describe(config.m_openConfig));
        if (!encoding.empty())
            info += QLatin1Char('\n') + tr("Read as %1.").arg(QString::fromStdString(
                                              meatparser_private::codePageCaption(encoding)));
        if (const std::wstring contents = connection->contents(); !contents.empty())
            info += QLatin1Char('\n') + QString::fromStdWString(contents);
        if (const std::string warning = connection->warning(); !warning.empty())
            info += QLatin1Char('\n') + tr("Warning: %1.").arg(QString::fromStdString(warning));
        wizard->p1infoStatic->setText(info);
        showPreview(connection->columnNames(), connection->firstRecords(kPreviewRows));
        showStatus(StatusConnected);
        return;
    }
    // Nothing is open: the preview is emptied and hidden. A failed open shows the source's own
    // error, and its configuration is kept, so the next refresh tries it again.
    showPreview({}, {});
    wizard->p1driverCombo->setCurrentIndex(0);
    wizard->p1driverStatic->setText(wizard->text(DiggerSorcerer::NotAvailable));
    wizard->p1makeDriverButton->setEnabled(false);
    if (failed) {
        wizard->p1infoStatic->setText(QString::fromStdString(connection->lastError()));
        showStatus(StatusFailed);
    } else {
        wizard->p1infoStatic->setText(wizard->text(DiggerSorcerer::NotAvailable));
        showStatus(StatusNone);
    }
}

// Shows the first records under the column names. Without records both the table and its label are
// hidden.
void PageConnection::showPreview(const std::vector<std::wstring>& columns,
                                 const std::vector<std::vector<std::wstring>>& records)
{
    QTableWidget* table = wizard->p1previewTable;
    table->clear();
    // The size is set before the labels and cells, because the table ignores an item placed
    // outside its rows and columns.
    table->setColumnCount(static_cast<int>(columns.size()));
    table->setRowCount(static_cast<int>(records.size()));
    QStringList names;
    for (const std::wstring& name : columns)
        names << QString::fromStdWString(name);
    table->setHorizontalHeaderLabels(names);
    for (std::size_t row = 0; row < records.size(); ++row)
        for (std::size_t column = 0; column < records[row].size() && column < columns.size(); ++column)
            table->setItem(int(row), int(column), new QTableWidgetItem(QString::fromStdWString(records[row][column])));
    table->resizeColumnsToContents();
    wizard->p1previewStatic->setVisible(!records.empty());
    table->setVisible(!records.empty());
}

void PageConnection::enterPage()
{
    wizard->p1makeDriverGroup->setVisible(wizard->mode() != 3);
    wizard->p1editDriverGroup->setVisible(wizard->mode() == 3);
    refresh();
}

// Starts afresh with the chosen driver: entry 1 picks names[0], entry 0 leaves no driver. Picking
// the same driver again also drops the connection and source, as activated fires without a change
// of entry.
void PageConnection::_driverSelection(int index)
{
    wizard->p1makeDriverButton->setEnabled(index > 0);
    wizard->releaseConnection();
    ImportConfig& config = wizard->config();
    config.m_driver.clear();
    // An empty source makes refresh ask for one that suits the new driver.
    config.m_openConfig.clear();
    const std::vector<std::string> names = wizard->core().driverNames();
    if (index > 0 && index - 1 < int(names.size()))
        config.m_driver = names[index - 1];
    refresh();
    _resetMainButtons();
}

// Lets the user choose another source. The connection is closed even if the choice was cancelled,
// and refresh then reopens the same source.
void PageConnection::_gatherInformation()
{
    import::ImportDataConnection* connection = wizard->connection();
    if (!connection)
        return;
    ImportConfig& config = wizard->config();
    config.m_openConfig = connection->gatherInformation(config.m_openConfig);
    connection->close();
    refresh();
    _resetMainButtons();
}

// Reads the source again with the first row as names or as data. The check box setting in refresh
// does not lead back here, since setChecked emits no clicked.
void PageConnection::_firstRowChosen(bool names)
{
    import::ImportDataConnection* connection = wizard->connection();
    if (!connection)
        return;
    wizard->config().m_firstRow = names ? ImportConfig::FirstRowNames : ImportConfig::FirstRowData;
    connection->close();
    refresh();
    _resetMainButtons();
}

// Reads the source again in the chosen code page. Entry 0 stores an empty name, meaning that none
// was chosen.
void PageConnection::_codePageChosen(int index)
{
    import::ImportDataConnection* connection = wizard->connection();
    if (!connection)
        return;
    wizard->config().m_codePage = index <= 0 ? std::string() : wizard->p1codePageCombo->itemData(index).toString().toStdString();
    connection->close();
    refresh();
    _resetMainButtons();
}

// Fits the stored column settings to the open source. With settings for Name and X and a source
// that now gives X, Name, City, the result is Name with original column 1, X with 0, and City
// added with 2. Settings whose column is gone are dropped. If the source is not open the settings
// stay untouched.
void PageConnection::leavePage()
{
    import::ImportDataConnection* connection = wizard->connection();
    if (!connection || !connection->isOpen())
        return;
    const std::vector<std::wstring> sourceNames = connection->columnNames();
    // Marks the source columns already paired, so that two columns of the same name each keep
    // their own settings, the first with the first.
    std::vector<bool> used(sourceNames.size(), false);
    std::vector<ImportColumn>& columns = wizard->config().m_columns;
    // The old list is moved out before the new one is built in its place; clear then makes the
    // moved-from vector certainly empty.
    const std::vector<ImportColumn> old = std::move(columns);
    columns.clear();
    // Settings follow their columns by name, whatever order the source gives them now.
    for (const ImportColumn& column : old) {
        for (std::size_t i = 0; i < sourceNames.size(); ++i) {
            if (used[i] || sourceNames[i] != column.name)
                continue;
            used[i] = true;
            ImportColumn kept = column;
            // The position is taken from the source as it is now, since the stored one may come
            // from another order of columns.
            kept.originalColumn = std::int32_t(i);
            columns.push_back(kept);
            break;
        }
    }
    // Columns without stored settings follow after the kept ones. They start out stored in the
    // table but not shown on the map, with their own name as the display name.
    for (std::size_t i = 0; i < sourceNames.size(); ++i) {
        if (used[i])
            continue;
        ImportColumn added;
        added.name = sourceNames[i];
        added.displayName = sourceNames[i];
        added.storedInTable = true;
        added.visibleOnMap = false;
        added.originalColumn = std::int32_t(i);
        columns.push_back(added);
    }
}

// Next stays disabled until the source is open, as leavePage needs its column names.
void PageConnection::_resetMainButtons()
{
    import::ImportDataConnection* connection = wizard->connection();
    resetButtons(false, connection && connection->isOpen());
}

} // namespace digger
