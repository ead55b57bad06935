/*
 * Lets the user say how the source locates its points: by a postcode, by one or two coordinate
 * columns, or by geometry of its own that needs just a coordinate system. The constructor fills
 * the table of systems and the list of countries once. enterPage then sets the widgets from the
 * import configuration, and leavePage writes them back as a recipe string and meaning bits on the
 * columns. In between, _projectionSelected derives m_inputKind from the selected row and the
 * connection, and _resetMainButtons and leavePage branch on it. So it has to run after any change
 * of row made with signals blocked.
 */
#include "import/digger_pages.h"

#include "atlas/atlas_composer.h"
#include "common/convertor/conversion_set.h"
#include "common/unicode.h"
#include "import/digger_sorcerer.h"
#include "import/import_core.h"
#include "import/import_data_connection.h"
#include "import/prj_reader.h"
#include "tie_base/base.h"
#include "widgets/qex_table_widget.h"

#include <QCoreApplication>

namespace digger {

namespace {

// ColumnRecipe is the key of a row: rows are looked up by its text, since sorting by name makes
// row numbers unstable.
enum CoordinateColumn { ColumnName, ColumnFirst, ColumnSecond, ColumnRecipe };

const QColor kMeaningColour(0, 160, 32);
// Serves both as the recipe text of the postcode row and as the prefix of a stored postcode
// recipe, so the two must stay the same.
const QString kPostcode = QStringLiteral("Postcode");
// The row taken when the stored recipe matches none. enterPage also treats it like an empty
// recipe, which a system declared by the source may replace.
const QString kDefaultRecipe = QStringLiteral("[Format(3)]");

// The text between the first "[" and the first "]" of a part of an input format; the part whole
// when it has no "]".
QString meaningOf(const QString& part)
{
    // For "[lat]" close is 4 and open is 0, so mid(1, 3) gives "lat". Without a "[" open is -1,
    // and "lat]" gives mid(0, 3), again "lat".
    const int close = part.indexOf(QLatin1Char(']'));
    if (close < 0)
        return part;
    const int open = part.indexOf(QLatin1Char('['));
    return part.mid(open + 1, close - open - 1);
}

// Relations are addressed as "sheet/table" in UTF-8. Without a base the answer is false, so no
// country gets listed.
bool hasRelation(import::ImportCore& core, const std::wstring& sheet, const char* table)
{
    tie::base* base = core.tieBase();
    return base && base->rel(velm::unicode::toUtf8(sheet) + "/" + table);
}

// The sheet's id when its relation exists, then, depth first, those of its sub-sheets.
void collectIds(import::ImportCore& core, const AtlasComposer& atlas, const AtlasComposer::Sheet& sheet,
                const char* table, bool descend, QStringList& ids)
{
    if (hasRelation(core, sheet.id, table))
        ids << QString::fromStdWString(sheet.id);
    if (!descend)
        return;
    for (const std::wstring& sub : sheet.subSheets)
        collectIds(core, atlas, atlas.sheetSafe(sub), table, true, ids);
}

} // namespace

// Splits at the first "|" alone: "[lat]|[lon]" gives "lat" and "lon". A format without a bar gives
// an empty second meaning, which later hides the chooser for the second column.
QStringList PageCoordinate::splitMeanings(const QString& format)
{
    const int bar = format.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return {meaningOf(format), QString()};
    return {meaningOf(format.left(bar)), meaningOf(format.mid(bar + 1))};
}

PageCoordinate::PageCoordinate(DiggerSorcerer* owner) : SorcererPage(owner, DiggerSorcerer::PageCoordinate)
{
    // The signal also carries the previous cell, which the lambda leaves out. It fires for changes
    // made by code too, hence the signal blockers in enterPage.
    connect(wizard->p2coordinateTable, &QTableWidget::currentCellChanged, this,
            [this](int row, int column) { _projectionSelected(row, column); });
    // activated is emitted for a choice by the user and not for setCurrentIndex, so code that sets
    // these combos must call _resetMainButtons itself.
    for (QComboBox* combo : {wizard->p2countryCombo, wizard->p2postcodeColumnCombo, wizard->p2coordColumn1Combo,
                             wizard->p2coordColumn2Combo})
        connect(combo, &QComboBox::activated, this, &PageCoordinate::_resetMainButtons);

    // Entry 0 is the prompt and carries no sheet ids. Index 0 therefore means that no country is
    // chosen, here and in _resetMainButtons.
    wizard->p2countryCombo->clear();
    wizard->p2countryCombo->addItem(wizard->text(DiggerSorcerer::SelectCountry));
    fillCountries();

    QExTableWidget* table = wizard->p2coordinateTable;
    table->setColumn(ColumnName, QStringLiteral("Name"), 3);
    table->setColumn(ColumnFirst, QStringLiteral("Coordinate one"), 1);
    table->setColumn(ColumnSecond, QStringLiteral("Coordinate two"), 1);
    table->setColumn(ColumnRecipe, QStringLiteral("Recipe"), 0);
    // A count above 1 means fillCountries found at least one country beyond the prompt. Otherwise
    // postcodes cannot be located and their row is left out.
    if (wizard->p2countryCombo->count() > 1) {
        table->insertRow(0);
        table->createTextBox(0, ColumnName, wizard->text(DiggerSorcerer::PostcodeName), Qt::black);
        table->createTextBox(0, ColumnFirst, wizard->text(DiggerSorcerer::PostcodeMeaning), kMeaningColour);
        table->createTextBox(0, ColumnSecond, QString(), kMeaningColour);
        table->createTextBox(0, ColumnRecipe, kPostcode, Qt::black);
    }
    // Each system goes in at row 0 and pushes the others down; the final order comes from the sort
    // below.
    for (const auto& [id, system] : wizard->coordinateSystems().entries()) {
        const QStringList meanings = splitMeanings(QString::fromStdWString(system.format()));
        table->insertRow(0);
        table->createTextBox(0, ColumnName, tr(QString::fromStdWString(system.caption()).toUtf8().constData()),
                             Qt::black);
        table->createTextBox(0, ColumnFirst, tr(meanings[0].toUtf8().constData()), kMeaningColour);
        // An empty second meaning has to stay empty in the cell, because _projectionSelected tests
        // that text to decide whether a second column is needed.
        table->createTextBox(0, ColumnSecond, meanings[1].isEmpty() ? QString() : tr(meanings[1].toUtf8().constData()),
                             kMeaningColour);
        table->createTextBox(0, ColumnRecipe, QString::fromStdString(system.recipe()), Qt::black);
    }
    table->sortItems(ColumnName, Qt::AscendingOrder);
}

// Adds a country under its caption, with the comma-joined ids of the sheets that hold its
// postcodes as item data. If a sheet lacks the relation but its sub-sheets "b" and "c" have it,
// the data is "b,c". Without an atlas just the prompt remains.
void PageCoordinate::fillCountries()
{
    const AtlasComposer* atlas = wizard->core().atlas();
    if (!atlas)
        return;
    QComboBox* countries = wizard->p2countryCombo;
    const auto pass = [&](const char* table, auto wanted, bool descend) {
        for (const AtlasComposer::Sheet& sheet : atlas->mapSheets()) {
            if (sheet.state != AtlasComposer::SheetOpen || !wanted(sheet))
                continue;
            QString caption = QCoreApplication::translate("Atlas", QString::fromStdWString(sheet.caption).toUtf8());
            // An empty translation falls back to the caption as the atlas has it, so that the
            // entry is not blank.
            if (caption.isEmpty())
                caption = QString::fromStdWString(sheet.caption);
            // A caption already listed is skipped, so the order of the passes is a ranking: what
            // an earlier pass found is kept and a later one fills gaps.
            if (countries->findText(caption, Qt::MatchExactly) >= 0)
                continue;
            QStringList ids;
            collectIds(wizard->core(), *atlas, sheet, table, descend, ids);
            if (!ids.isEmpty())
                countries->addItem(caption, ids.join(QLatin1Char(',')));
        }
    };
    const auto leaf = [](const AtlasComposer::Sheet& sheet) { return sheet.subSheets.empty(); };
    const auto country = [](const AtlasComposer::Sheet& sheet) { return sheet.level == AtlasComposer::LevelCountry; };
    // The first two passes look at sheets without sub-sheets and need no descent. The last starts
    // from country sheets and gathers ids from the whole tree below each.
    pass("db_postcode_detailed", leaf, false);
    pass("db_postcode", leaf, false);
    pass("pcd_area", country, true);
}

// More than a query: when the source has no coordinates to set up (kind 0) it also clears the
// recipe, so that none from an earlier source stays in the configuration.
bool PageCoordinate::isPageEnabled()
{
    import::ImportDataConnection* connection = wizard->connection();
    if (!enabled || !connection || !connection->isOpen())
        return false;
    if (connection->coordinateKind() == 0) {
        wizard->config().m_coordinateRecipe.clear();
        return false;
    }
    return true;
}

// Derives m_inputKind and shows the widgets that belong to it. Kind 1 is a source whose columns
// hold the position, and there the recipe of the row tells postcode from coordinates. For other
// kinds the row does not affect m_inputKind.
void PageCoordinate::_projectionSelected(int row, int)
{
    QExTableWidget* table = wizard->p2coordinateTable;
    import::ImportDataConnection* connection = wizard->connection();
    const bool columns = connection && connection->coordinateKind() == 1;
    if (columns)
        m_inputKind = table->tableCellText(row, ColumnRecipe) == kPostcode ? InputPostcode : InputCoordinates;
    else
        m_inputKind = InputGeometry;
    switch (m_inputKind) {
    case InputPostcode:
        wizard->p2postcodeColumns->show();
        wizard->p2locationColumns->hide();
        wizard->p2coordinateSample->show();
        break;
    case InputCoordinates: {
        wizard->p2postcodeColumns->hide();
        wizard->p2locationColumns->show();
        wizard->p2coordinateSample->show();
        wizard->p2coordMeaning1Static->setText(table->tableCellText(row, ColumnFirst));
        const QString second = table->tableCellText(row, ColumnSecond);
        wizard->p2coordMeaning2Static->setText(second);
        // The hidden state of the second combo is also read as data: leavePage and
        // _resetMainButtons ask isHidden() to learn whether a second column is wanted.
        wizard->p2coordMeaning2Static->setVisible(!second.isEmpty());
        wizard->p2coordColumn2Combo->setVisible(!second.isEmpty());
        break;
    }
    default: {
        wizard->p2postcodeColumns->hide();
        wizard->p2locationColumns->hide();
        // Why the system the source declares is not the one taken.
        const std::string refusal = connection ? connection->declaredRefusal() : std::string();
        // The sample label is reused here for the refusal. _resetMainButtons leaves its text alone
        // for InputGeometry, or it would overwrite this message.
        wizard->p2coordinateSample->setText(QString::fromStdString(refusal) +
                                            tr(" Choose the coordinate system of its points in the list."));
        wizard->p2coordinateSample->setVisible(!refusal.empty());
        break;
    }
    }
    _resetMainButtons();
}

void PageCoordinate::enterPage()
{
    // Emptied before a row is selected, so that the _resetMainButtons call inside
    // _projectionSelected meets empty combos, which it counts as not chosen, and not the columns
    // of an earlier source.
    QComboBox* choosers[] = {wizard->p2postcodeColumnCombo, wizard->p2coordColumn1Combo, wizard->p2coordColumn2Combo};
    for (QComboBox* chooser : choosers)
        chooser->clear();

    const ImportConfig& config = wizard->config();
    QString recipe = QString::fromStdString(config.m_coordinateRecipe);
    const bool postcode = recipe.startsWith(kPostcode);
    QExTableWidget* table = wizard->p2coordinateTable;
    const auto rowOf = [table](const QString& text) {
        for (int row = 0; row < table->rowCount(); ++row)
            if (table->tableCellText(row, ColumnRecipe) == text)
                return row;
        return -1;
    };
    // A source that declares its coordinate system (a shapefile's ".prj") starts with that system:
    // the wizard's own where it is the same, else offered under the name the source gives it. One
    // that cannot be converted leaves the choice to the user, with the reason shown.
    import::ImportDataConnection* connection = wizard->connection();
    std::wstring declaredName;
    const bool declares = connection && connection->isOpen() && connection->coordinateKind() == 2;
    const QString declared = declares ? QString::fromStdString(connection->declaredRecipe(declaredName)) : QString();
    const bool refused = declares && !connection->declaredRefusal().empty();
    bool unchosen = false;
    // A declared system replaces just an empty or default recipe; any other recipe in the
    // configuration is kept.
    if ((!declared.isEmpty() || refused) && (recipe.isEmpty() || recipe == kDefaultRecipe)) {
        // The exact text is tried first. The loop runs while nothing is found and compares by
        // system, since one system can be written as different recipes.
        int same = rowOf(declared);
        for (int row = 0; same < 0 && row < table->rowCount(); ++row)
            if (meatparser_private::sameSystem(table->tableCellText(row, ColumnRecipe).toStdString(),
                                               declared.toStdString()))
                same = row;
        if (same >= 0) {
            recipe = table->tableCellText(same, ColumnRecipe);
        } else if (!declared.isEmpty()) {
            // Inserting and sorting could move the current cell and run _projectionSelected
            // halfway. On a later entry the row is found by its recipe, so it is not added twice.
            const QSignalBlocker quiet(table);
            table->insertRow(0);
            table->createTextBox(0, ColumnName, QString::fromStdWString(declaredName), Qt::black);
            table->createTextBox(0, ColumnFirst, QStringLiteral("easting"), kMeaningColour);
            table->createTextBox(0, ColumnSecond, QStringLiteral("northing"), kMeaningColour);
            table->createTextBox(0, ColumnRecipe, declared, Qt::black);
            table->sortItems(ColumnName, Qt::AscendingOrder);
            recipe = declared;
        } else {
            unchosen = true;
        }
    }
    // A postcode recipe also holds sheet ids, so its row is looked up by the bare prefix and not
    // by the whole text.
    int row = recipe.isEmpty() ? -1 : rowOf(postcode ? kPostcode : recipe);
    if (row < 0 && !unchosen)
        row = rowOf(kDefaultRecipe);
    {
        const QSignalBlocker quiet(table);
        table->setCurrentCell(row, ColumnName);
    }

    // Undoes the joining in leavePage: for "Postcode,b,c" the prefix has 8 characters, so mid(9)
    // gives "b,c", the item data to look for. If that is not listed, the prompt is selected.
    const QString country = postcode ? recipe.mid(kPostcode.size() + 1) : QString();
    const int entry = postcode ? wizard->p2countryCombo->findData(country) : -1;
    wizard->p2countryCombo->setCurrentIndex(entry > 0 ? entry : 0);

    // Called by hand because the blocker above kept the table from reporting the new cell.
    _projectionSelected(row, ColumnName);

    for (QComboBox* chooser : choosers)
        chooser->addItem(wizard->text(DiggerSorcerer::SelectColumn));
    for (const ImportColumn& column : config.m_columns)
        for (QComboBox* chooser : choosers)
            chooser->addItem(QString::fromStdWString(column.name));
    // Selects the first column that has the flag, or the prompt at index 0 when no column has it
    // or its name is not in the combo.
    const auto select = [](QComboBox* chooser, const std::vector<ImportColumn>& columns, std::uint32_t flag) {
        for (const ImportColumn& column : columns)
            if (column.meaning & flag) {
                const int found = chooser->findText(QString::fromStdWString(column.name), Qt::MatchExactly);
                chooser->setCurrentIndex(found < 0 ? 0 : found);
                return;
            }
        chooser->setCurrentIndex(0);
    };
    select(wizard->p2postcodeColumnCombo, config.m_columns, ImportColumn::MeaningPostcode);
    select(wizard->p2coordColumn1Combo, config.m_columns, ImportColumn::MeaningX);
    select(wizard->p2coordColumn2Combo, config.m_columns, ImportColumn::MeaningY);
    // The call made through _projectionSelected saw empty combos, so the buttons have to be worked
    // out again now that they are filled.
    _resetMainButtons();
}

void PageCoordinate::leavePage()
{
    ImportConfig& config = wizard->config();
    // Clears just the three bits this page owns, so other meanings of a column survive. Without it
    // a column chosen on an earlier visit would stay flagged beside the new one.
    for (ImportColumn& column : config.m_columns)
        column.meaning &= ~(ImportColumn::MeaningPostcode | ImportColumn::MeaningX | ImportColumn::MeaningY);
    const QString recipe = wizard->p2coordinateTable->tableCellText(-1, ColumnRecipe);
    const auto flag = [&config](const QString& name, std::uint32_t meaning) {
        for (ImportColumn& column : config.m_columns)
            if (QString::fromStdWString(column.name) == name)
                column.meaning |= meaning;
    };
    switch (m_inputKind) {
    case InputPostcode:
        flag(wizard->p2postcodeColumnCombo->currentText(), ImportColumn::MeaningPostcode);
        // The ids of the chosen country follow the prefix after a comma, the form enterPage takes
        // apart again.
        config.m_coordinateRecipe =
            (kPostcode + QLatin1Char(',') + wizard->p2countryCombo->currentData().toString()).toStdString();
        break;
    case InputCoordinates:
        flag(wizard->p2coordColumn1Combo->currentText(), ImportColumn::MeaningX);
        // A system with one value hides the second combo, whose selection may be left from another
        // system and must not be flagged.
        if (!wizard->p2coordColumn2Combo->isHidden())
            flag(wizard->p2coordColumn2Combo->currentText(), ImportColumn::MeaningY);
        config.m_coordinateRecipe = recipe.toStdString();
        break;
    default:
        config.m_coordinateRecipe = recipe.toStdString();
        break;
    }
}

// Builds one piece of the sample line: the value 51.5 with the label "lat" gives "[lat: 51.5] ".
// Without a connection or a value it adds nothing.
QString PageCoordinate::sample(const QString& column, const QString& label) const
{
    import::ImportDataConnection* connection = wizard->connection();
    if (!connection)
        return {};
    const std::set<std::wstring> values = connection->distinctValues(column.toStdWString(), 1);
    if (values.empty())
        return {};
    return QLatin1Char('[') + (label.isEmpty() ? QString() : label + QStringLiteral(": ")) +
           QString::fromStdWString(*values.begin()) + QStringLiteral("] ");
}

// Works out the sample line and whether the user may go on, from the widgets alone, so it can be
// called at any time after a change. Postcodes need a column and a country, coordinates one or two
// columns, and geometry a current row.
void PageCoordinate::_resetMainButtons()
{
    bool next = true;
    const QString none = wizard->text(DiggerSorcerer::SelectColumn);
    const QString start = wizard->text(DiggerSorcerer::SampleOf) + QLatin1Char(' ') +
                          wizard->p2coordinateTable->tableCellText(-1, ColumnName) + QStringLiteral(": ");
    QString line = start;
    if (m_inputKind == InputPostcode) {
        const QString column = wizard->p2postcodeColumnCombo->currentText();
        if (column.isEmpty() || column == none)
            next = false;
        else
            line += sample(column, QString());
        const QString country = wizard->p2countryCombo->currentText();
        if (country.isEmpty() || wizard->p2countryCombo->currentIndex() <= 0)
            next = false;
    } else if (m_inputKind == InputCoordinates) {
        const QString first = wizard->p2coordColumn1Combo->currentText();
        if (first.isEmpty() || first == none)
            next = false;
        else
            line += sample(first, wizard->p2coordMeaning1Static->text());
        if (!wizard->p2coordColumn2Combo->isHidden()) {
            const QString second = wizard->p2coordColumn2Combo->currentText();
            // The same column cannot serve for both coordinates.
            if (second.isEmpty() || second == none || second == first)
                next = false;
            else
                line += sample(second, wizard->p2coordMeaning2Static->text());
        }
    }
    if (m_inputKind != InputGeometry)
        wizard->p2coordinateSample->setText(line);
    else if (wizard->p2coordinateTable->currentRow() < 0)
        next = false;
    resetButtons(true, next);
}

} // namespace digger
