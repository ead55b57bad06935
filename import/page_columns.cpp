/*
 * Drives three steps of the import wizard: choosing where the source columns appear, showing a
 * summary and running the import. The pages share the wizard's ImportConfig: PageVisibility fills
 * its table from it and writes order, names and flags back on leaving, PageShowDigest turns it
 * into HTML, and PageCreateData passes it to the importer. The summary also reads captions and
 * choices from widgets of other pages, so those must be up to date by then. The run keeps the
 * event loop turning, so its page locks the controls until it has ended.
 */
#include "import/digger_pages.h"

#include "import/digger_reporter.h"
#include "import/digger_sorcerer.h"
#include "import/import_core.h"
#include "import/import_data_connection.h"
#include "import/importer.h"
#include "widgets/qex_table_widget.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QProgressBar>
#include <QTextEdit>
#include <QTimer>

namespace digger {

namespace {

// Cell positions in the table, used alike to set the headings, to fill the cells and to read them
// back.
enum VisibilityColumn { ColumnSource, ColumnMap, ColumnTable, ColumnDisplay };

} // namespace

PageVisibility::PageVisibility(DiggerSorcerer* owner) : SorcererPage(owner, DiggerSorcerer::PageVisibility)
{
    // Qt emits clicked for the user's press but not for setChecked(), which is why enterPage()
    // calls the two slots itself.
    connect(wizard->p4importRadio, &QRadioButton::clicked, this, &PageVisibility::_importSelected);
    connect(wizard->p4cameraRadio, &QRadioButton::clicked, this, &PageVisibility::_cameraSelected);
    QExTableWidget* table = wizard->p4visibilityTable;
    table->allowRowsMovable(true);
    table->setColumn(ColumnSource, tr("Source name"), 3);
    table->setColumn(ColumnMap, tr("Map"), 1);
    table->setColumn(ColumnTable, tr("Table"), 1);
    table->setColumn(ColumnDisplay, QStringLiteral("Display name"), 0);
}

// Both purposes use the same table column and change only its caption; its check box ends up in
// storedInTable whichever is chosen.
void PageVisibility::_importSelected()
{
    wizard->p4spazLabel->hide();
    wizard->p4noteLabel->show();
    wizard->p4visibilityTable->setColumn(ColumnTable, tr("Table"), -1);
    wizard->config().m_purpose = IdMapGenerator::PurposeImport;
}

void PageVisibility::_cameraSelected()
{
    wizard->p4noteLabel->hide();
    wizard->p4spazLabel->show();
    wizard->p4visibilityTable->setColumn(ColumnTable, tr("Speed+Azimuth"), -1);
    wizard->config().m_purpose = IdMapGenerator::PurposeSpeedcamera;
}

void PageVisibility::enterPage()
{
    ImportConfig& config = wizard->config();
    if (config.m_purpose == IdMapGenerator::PurposeImport) {
        _importSelected();
        wizard->p4importRadio->setChecked(true);
    } else if (config.m_purpose == IdMapGenerator::PurposeSpeedcamera) {
        _cameraSelected();
        wizard->p4cameraRadio->setChecked(true);
    }
    QExTableWidget* table = wizard->p4visibilityTable;
    // Emptied first, so that no cell of an earlier visit survives.
    table->setRowCount(0);
    // A fresh header: the order a drag left behind is the order of the columns, not of the rows.
    table->verticalHeader()->reset();
    table->setRowCount(int(config.m_columns.size()));
    for (int row = 0; row < table->rowCount(); ++row) {
        const ImportColumn& column = config.m_columns[row];
        // The heading carries the source column, counted from 1, after a tab. leavePage() finds
        // the column again by that number, so both places must keep the same form.
        table->setRow(row, tr("Source column") + QLatin1Char('\t') + QString::number(column.originalColumn + 1));
        table->createTextBox(row, ColumnSource, QString::fromStdWString(column.name), Qt::black);
        table->createCheckBox(row, ColumnMap, column.visibleOnMap);
        table->createCheckBox(row, ColumnTable, column.storedInTable);
        table->createEditBox(row, ColumnDisplay, QString::fromStdWString(column.displayName));
    }
}

// Rebuilds the configured columns in the order the user sees. A drag moves rows only in the
// header, so each visual position is mapped to its logical row: with the third row dragged to the
// top, visual 0 gives row 2, whose column becomes the first.
void PageVisibility::leavePage()
{
    ImportConfig& config = wizard->config();
    config.m_purpose = wizard->p4cameraRadio->isChecked() ? IdMapGenerator::PurposeSpeedcamera
                                                          : IdMapGenerator::PurposeImport;
    QExTableWidget* table = wizard->p4visibilityTable;
    const std::vector<ImportColumn> old = std::move(config.m_columns);
    // A moved-from vector has unspecified contents, so it is emptied before the columns are added
    // again.
    config.m_columns.clear();
    QHeaderView* header = table->verticalHeader();
    for (int visual = 0; visual < table->rowCount(); ++visual) {
        const int row = header->logicalIndex(visual);
        const QString title = table->verticalHeaderItem(row) ? table->verticalHeaderItem(row)->text() : QString();
        // A heading that ends in 3 gives the source column 2. Searching for the last tab keeps the
        // translated caption out of the number. A missing heading gives an empty text, which reads
        // as 0 and becomes -1.
        const int original = title.mid(title.lastIndexOf(QLatin1Char('\t')) + 1).toInt() - 1;
        for (const ImportColumn& column : old) {
            if (column.originalColumn != original)
                continue;
            // Starting from a copy keeps the fields that this page does not edit, such as the
            // meaning and the source name.
            ImportColumn kept = column;
            kept.displayName = table->tableCellText(row, ColumnDisplay).toStdWString();
            kept.storedInTable = table->tableCellState(row, ColumnTable);
            kept.visibleOnMap = table->tableCellState(row, ColumnMap);
            config.m_columns.push_back(kept);
        }
    }
}

void PageVisibility::_resetMainButtons() { resetButtons(true, true); }

// ------------------------------------------------------------------------------------------------

PageShowDigest::PageShowDigest(DiggerSorcerer* owner) : SorcererPage(owner, DiggerSorcerer::PageShowDigest) {}

void PageShowDigest::enterPage()
{
    import::ImportDataConnection* connection = wizard->connection();
    // Without an open connection the summary is left as it was.
    if (!connection || !connection->isOpen())
        return;
    const ImportConfig& config = wizard->config();
    const QString indent = QStringLiteral("<br/>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;");
    const QString gap = QStringLiteral("<br/><br/>");
    const auto heading = [](const QString& text) { return QStringLiteral("<b>") + text + QStringLiteral("</b>"); };
    // Names, files and columns come from the user's data: they are shown as text, never as markup.
    const auto plain = [](const std::wstring& text) { return QString::fromStdWString(text).toHtmlEscaped(); };

    QString html = heading(tr("Name")) + indent + plain(config.m_name) + gap;
    html += heading(tr("Driver")) + indent + plain(wizard->core().driverCaption(connection->driverName())) + gap;
    // Escaped before the line breaks are put in; the other way round the markup of indent would be
    // shown as text.
    QString details = plain(connection->describe(config.m_openConfig));
    details.replace(QLatin1Char('\n'), indent);
    html += heading(tr("Details")) + indent + details + gap;
    if (!config.m_coordinateRecipe.empty())
        html += heading(tr("Source table coordinates")) + indent +
                wizard->p2coordinateTable->tableCellText(-1, 0).toHtmlEscaped() + gap;
    // Without styles there is one icon. Otherwise the read-style button counts only while it is
    // not hidden, since a hidden button can still be checked.
    if (config.m_styles.empty())
        html += heading(tr("Single icon for all records"));
    else if (!wizard->p3iconMultiFixRadio->isHidden() && wizard->p3iconMultiFixRadio->isChecked())
        html += heading(tr("Icons determined by read style"));
    else
        html += heading(tr("Icons determined by column")) + indent +
                wizard->p3styleColumnCombo->currentText().toHtmlEscaped();
    html += gap;
    html += heading(tr("Data source type")) + indent +
            (config.m_purpose == IdMapGenerator::PurposeSpeedcamera ? tr("speed cameras") : tr("user data")) + gap;
    html += heading(tr("Columns"));
    for (const ImportColumn& column : config.m_columns) {
        QStringList uses;
        if (column.storedInTable)
            uses << tr("stored into the table");
        if (column.visibleOnMap)
            uses << tr("visible on the map");
        // The coordinate labels supply the captions. The meaning is a set of bits, so one column
        // can collect several uses; a postcode shares the first caption with X, and an empty
        // caption adds no entry.
        const QString first = wizard->p2coordMeaning1Static->text();
        const QString second = wizard->p2coordMeaning2Static->text();
        if ((column.meaning & (ImportColumn::MeaningX | ImportColumn::MeaningPostcode)) && !first.isEmpty())
            uses << first.toHtmlEscaped();
        if ((column.meaning & ImportColumn::MeaningY) && !second.isEmpty())
            uses << second.toHtmlEscaped();
        if (column.meaning & ImportColumn::MeaningIcon)
            uses << tr("icon style");
        html += indent + QLatin1Char(' ') + plain(column.name) + QStringLiteral(": ") +
                (uses.isEmpty() ? tr("none") : uses.join(QStringLiteral(", ")));
    }
    wizard->p5summaryTextEdit->clear();
    wizard->p5summaryTextEdit->setHtml(html);
}

void PageShowDigest::leavePage() {}

void PageShowDigest::_resetMainButtons() { resetButtons(false, true); }

// ------------------------------------------------------------------------------------------------

PageCreateData::PageCreateData(DiggerSorcerer* owner)
    : SorcererPage(owner, DiggerSorcerer::PageCreateData), m_timer(new QTimer)
{
    connect(m_timer.get(), &QTimer::timeout, this, &PageCreateData::_decreaseTime);
    // In mode 4 the page needs no press: the run starts by itself and is followed by the countdown
    // that ends the wizard. The timer lets the constructor return before the run begins from the
    // event loop.
    if (wizard->mode() == 4) {
        wizard->p6runImportButton->hide();
        QTimer::singleShot(100, this, &PageCreateData::_runImport);
    } else {
        wizard->p6runImportButton->show();
        connect(wizard->p6runImportButton, &QPushButton::released, this, &PageCreateData::_runImport);
    }
}

PageCreateData::~PageCreateData() = default;

// Both values are read when a run ends, so they have to be set before that. The count falls by one
// per interval and therefore means seconds only with an interval of 1000 ms.
void PageCreateData::setCountdown(int seconds, int intervalMs)
{
    m_countdownStart = seconds;
    m_countdownInterval = intervalMs;
}

void PageCreateData::enterPage()
{
    wizard->p6packCheckBox->setChecked(wizard->config().m_packed);
    wizard->wCancel->setText(tr("&Close"));
}

// The button belongs to the wizard and not to this page, so the caption set in enterPage() has to
// be taken back.
void PageCreateData::leavePage() { wizard->wCancel->setText(tr("&Cancel")); }

void PageCreateData::_resetMainButtons() { resetButtons(false, false); }

void PageCreateData::_runImport()
{
    // The reporter keeps the event loop turning: a second press must not start a second run, and
    // the pages and the wizard stay as they are until the run has ended.
    if (m_running)
        return;
    m_running = true;
    QWidget* const held[] = {wizard->p6runImportButton, wizard->p6packCheckBox, wizard->wBack, wizard->wNext,
                             wizard->wRestore, wizard->wCancel};
    for (QWidget* widget : held)
        widget->setEnabled(false);
    wizard->setClosingAllowed(false);

    wizard->prepareRun();
    // The wizard gives up its own connection for the length of the run and opens it again
    // afterwards from the configured driver.
    wizard->releaseConnection();
    QCoreApplication::processEvents();
    // Declared before the importer, which is given a pointer to it, so that it is destroyed later
    // than the importer.
    DiggerReporter reporter(wizard->p6importProgressBar, wizard->p6reportTextEdit);
    ImportConfig& config = wizard->config();
    config.m_packed = wizard->p6packCheckBox->isChecked();
    import::Importer importer(wizard->core());
    importer.setProgressCallback(&reporter);
    m_succeeded = importer.run(config, wizard->importFolder());
    ++m_runs;
    wizard->openConnection(config.m_driver);

    wizard->setClosingAllowed(true);
    // The held widgets are all enabled whatever their state was before, so _resetMainButtons() has
    // to follow to give the main buttons the state this page wants.
    for (QWidget* widget : held)
        widget->setEnabled(true);
    _resetMainButtons();
    m_running = false;
    // The countdown starts whether or not the run succeeded; the result stays in m_succeeded.
    if (wizard->mode() == 4) {
        m_countdown = m_countdownStart;
        m_timer->start(m_countdownInterval);
    }
}

// Runs once per timer interval. With a start of 3 the button shows 3, 2 and 1 on the first three
// calls; the fourth finds 0, stops the timer and ends the wizard, so the wait is four intervals.
void PageCreateData::_decreaseTime()
{
    if (m_countdown <= 0) {
        m_timer->stop();
        wizard->reject();
        return;
    }
    wizard->wCancel->setText(tr("&Close in") + QStringLiteral(" %1 ").arg(m_countdown) + tr("sec"));
    --m_countdown;
}

} // namespace digger
