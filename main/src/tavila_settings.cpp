/*
 * Runs the settings dialog and supplies the application's own page in it. TavilaSettings creates
 * the dialog, emits getSettingsWidgets to ask for pages and takes them in through
 * addSettingsWidget while the dialog exists. TavilaSettingsDlg fills its controls from the /APP
 * part of the settings document when it is built, and applyChanges writes them back, applying
 * units and style at once. The list of input dialogs mirrors the order of the subsystems' records,
 * which storeInputDialogs rearranges in place.
 */
#include "main/tavila_settings.h"

#include "atlas/atlas_composer.h"
#include "beacon/r_operator.h"
#include "beacon/rwb_operator.h"
#include "main/tavila_application.h"
#include "main/tavila_subsystems.h"
#include "set/settings_engine_dlg.h"

#include <QApplication>
#include <QMessageBox>
#include <QStyle>

#include <new>

namespace tavila {

namespace {

// This text is what the settings document holds for the first row of the language box;
// fillLanguages and applyChanges both rely on it.
const wchar_t* const kLocaleDefault = L"locale_default";

// The languages of the atlas: ids and names in atlas order.
std::pair<std::vector<std::wstring>, std::vector<std::wstring>> atlasLanguages(TavilaApplication& application)
{
    // Ids and names are parallel lists matched by index. Without an atlas both are empty, and the
    // loops over them stop at the shorter one.
    const AtlasComposer* atlas = application.atlasComposer();
    if (!atlas)
        return {};
    return {atlas->item(L"language", L"id"), atlas->item(L"language", L"name")};
}

// Gives the records that have a widget, in their original order. The constructor fills the list
// from it and storeInputDialogs compares against it, so a changed condition here affects both. The
// pointers still refer to the subsystems' own records.
QList<InputDialogItem*> recordsWithDialog(const TavilaSubsystems* subsystems)
{
    QList<InputDialogItem*> records;
    if (subsystems) {
        for (InputDialogItem* record : subsystems->m_inputDialogs) {
            if (record->widget)
                records << record;
        }
    }
    return records;
}

} // namespace

// The settings object

int TavilaSettings::runSettingsDialog(TavilaApplication& application, QWidget* parent, const QString& initialPage)
{
    // Must be set before getSettingsWidgets is emitted, because addSettingsWidget drops pages
    // while there is no dialog.
    m_pDialog = new SettingsEngineDlg(parent);
    connect(m_pDialog, &SettingsEngineDlg::xmlDocumentsChanged, &application,
            &TavilaApplication::spreadXMLDocumentsChanges);
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    emit getSettingsWidgets();
    QApplication::restoreOverrideCursor();
    // Comes after the pages have been added, since a page that is not there yet could not be
    // selected.
    m_pDialog->selectPage(initialPage);
    const int result = m_pDialog->exec();
    // m_pDialog is a guarded pointer and turns null with the deletion, so addSettingsWidget
    // ignores a page that arrives after the dialog has closed.
    delete m_pDialog.data();
    return result;
}

void TavilaSettings::addSettingsWidget(QString settingsPageTitle, QPixmap settingsPixmap, QWidget* pSettingsWidget)
{
    if (m_pDialog)
        m_pDialog->addSettingsGroupWidget(settingsPageTitle, settingsPixmap, pSettingsWidget);
}

// The application's page

TavilaSettingsDlg::TavilaSettingsDlg(TavilaApplication& application, QWidget* parent)
    : QWidget(parent), m_app(application)
{
    setupUi(this);
    m_pMoveUpPushButton->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    m_pMoveDownPushButton->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    // The list is still empty here, so this call starts with both move buttons disabled.
    inputDialogsListViewSelectionChanged();
    connect(m_pInputDialogsListWidget, &QListWidget::itemSelectionChanged, this,
            &TavilaSettingsDlg::inputDialogsListViewSelectionChanged);
    connect(m_pMoveUpPushButton, &QPushButton::clicked, this, &TavilaSettingsDlg::moveSelectedItemUp);
    connect(m_pMoveDownPushButton, &QPushButton::clicked, this, &TavilaSettingsDlg::moveSelectedItemDown);
    // Changing from one radio button to the other toggles both and calls the slot twice. That does
    // no harm, as the slot only derives the state from the default button.
    connect(m_pGmtOffsetDefaultRadioButton, &QRadioButton::toggled, this, &TavilaSettingsDlg::timeOffsetTypeChanged);
    connect(m_pGmtOffsetUserRadioButton, &QRadioButton::toggled, this, &TavilaSettingsDlg::timeOffsetTypeChanged);

    fillLanguages();

    const beacon::ROperator app(m_app.sfsDoc(), L"/APP");
    m_pOpenLastMapCheckBox->setChecked(app.read(L"openmapatstartup", 0, std::nothrow) != 0);
    m_pSaveMapAppereanceCheckBox->setChecked(app.read(L"savemaponexit", 0, std::nothrow) != 0);
    m_pSaveUserDataCheckBox->setChecked(app.read(L"saveuserdataonexit", 0, std::nothrow) != 0);
    // Any value other than britain, a missing one included, selects metric, as
    // readUnitsAndTimeShift does at the start.
    if (app.read(L"unitsystem", std::nothrow) == L"britain")
        m_pBritainRadioButton->setChecked(true);
    else
        m_pMetricRadioButton->setChecked(true);
    // The value is either the word default or a number of minutes kept as text: 330 shows as 5
    // hours and 30 minutes. Text that is no number counts as 0.
    const std::wstring shift = app.read(L"gmt_time_shift", std::nothrow);
    if (shift == L"default") {
        m_pGmtOffsetDefaultRadioButton->setChecked(true);
    } else {
        int hours = 0;
        int minutes = 0;
        splitTimeShift(QString::fromStdWString(shift).toInt(), hours, minutes);
        m_pGmtOffsetUserRadioButton->setChecked(true);
        m_pHoursSpinBox->setValue(hours);
        m_pMinutesSpinBox->setValue(minutes);
    }
    // Called directly because toggled is emitted only on a change; a button already checked in the
    // form would leave the spin boxes in the wrong state.
    timeOffsetTypeChanged();
    m_pToolbarBigPixmapsCheckBox->setChecked(app.read(L"bigpixmaps", 0, std::nothrow) != 0);

    for (const InputDialogItem* record : recordsWithDialog(m_app.tavilaSubsystems())) {
        auto* item = new QListWidgetItem(record->dialogName, m_pInputDialogsListWidget);
        // The check box of each row stands for the dialog's visibility and is independent of the
        // selection, which serves only for moving rows.
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(record->visible ? Qt::Checked : Qt::Unchecked);
    }
    if (m_pInputDialogsListWidget->count() == 0) {
        m_pInputDialogsListWidget->setEnabled(false);
        m_pMoveUpPushButton->setEnabled(false);
        m_pMoveDownPushButton->setEnabled(false);
    }

    // The row number is the stored value: 0 is Classic, and applyStyle takes any other value for
    // the style sheet. Inserting or reordering rows would change the meaning of existing settings.
    m_pStylesCombo->addItem(tr("Classic"));
    m_pStylesCombo->addItem(tr("Modern"));
    connect(m_pStylesCombo, &QComboBox::currentIndexChanged, this, &TavilaSettingsDlg::styleSheetChanged);
    m_pStylesCombo->setCurrentIndex(app.read(L"style_sheet", 0, std::nothrow));
}

// Takes a signed number of minutes apart: 330 gives 5 and 30, and -30 gives 0 and -30, where the
// minutes alone carry the sign. applyChanges joins the parts again as hours * 60 + minutes.
void TavilaSettingsDlg::splitTimeShift(int minutes, int& hours, int& restMinutes)
{
    // Truncating division keeps the sign on both parts, so -90 comes back as -90.
    hours = minutes / 60;
    restMinutes = minutes % 60;
}

void TavilaSettingsDlg::fillLanguages()
{
    // Takes row 0, so language i of the atlas stands on row i + 1.
    m_pLanguageComboBox->addItem(tr("Locale default"));
    const auto [ids, names] = atlasLanguages(m_app);
    for (const std::wstring& name : names)
        m_pLanguageComboBox->addItem(QString::fromStdWString(name));
    const beacon::ROperator app(m_app.sfsDoc(), L"/APP");
    const std::wstring language = app.read(L"language", std::nothrow);
    if (language.empty() || language == kLocaleDefault) {
        m_pLanguageComboBox->setCurrentIndex(0);
        return;
    }
    // A stored language that the atlas does not list leaves the box without a choice; applyChanges
    // then treats it as the locale default.
    m_pLanguageComboBox->setCurrentIndex(-1);
    for (std::size_t i = 0; i < ids.size() && i < names.size(); ++i) {
        if (ids[i] == language)
            m_pLanguageComboBox->setCurrentIndex(int(i) + 1);
    }
}

void TavilaSettingsDlg::inputDialogsListViewSelectionChanged()
{
    const QList<QListWidgetItem*> selected = m_pInputDialogsListWidget->selectedItems();
    // Row -1 stands for no selection and disables both buttons. With three rows, row 0 can only go
    // down, row 2 only up, and row 1 both ways.
    const int row = selected.isEmpty() ? -1 : m_pInputDialogsListWidget->row(selected.first());
    m_pMoveUpPushButton->setEnabled(row > 0);
    m_pMoveDownPushButton->setEnabled(row >= 0 && row < m_pInputDialogsListWidget->count() - 1);
}

void TavilaSettingsDlg::moveSelectedItem(int step)
{
    const QList<QListWidgetItem*> selected = m_pInputDialogsListWidget->selectedItems();
    if (selected.isEmpty())
        return;
    const int row = m_pInputDialogsListWidget->row(selected.first());
    const int target = row + step;
    if (target < 0 || target >= m_pInputDialogsListWidget->count())
        return;
    // takeItem hands the item over without deleting it, and it must go back into the list. The
    // target still fits the shortened list: of five rows, row 2 moved down is taken out and
    // inserted at 3, where it ends.
    QListWidgetItem* item = m_pInputDialogsListWidget->takeItem(row);
    m_pInputDialogsListWidget->insertItem(target, item);
    m_pInputDialogsListWidget->setCurrentItem(item);
    item->setSelected(true);
    // Taking and inserting can raise selection signals while the list is one row short, so the
    // buttons are worked out again for the final position.
    inputDialogsListViewSelectionChanged();
}

void TavilaSettingsDlg::moveSelectedItemUp()
{
    moveSelectedItem(-1);
}

void TavilaSettingsDlg::moveSelectedItemDown()
{
    moveSelectedItem(1);
}

void TavilaSettingsDlg::timeOffsetTypeChanged()
{
    const bool user = !m_pGmtOffsetDefaultRadioButton->isChecked();
    m_pHoursSpinBox->setEnabled(user);
    m_pMinutesSpinBox->setEnabled(user);
}

void TavilaSettingsDlg::styleSheetChanged(int) {}

void TavilaSettingsDlg::applyChanges()
{
    beacon::RWBOperator app(m_app.sfsDoc(), nullptr);

    // 1. Language, taking effect at the next start.
    std::wstring language = kLocaleDefault;
    const auto [ids, names] = atlasLanguages(m_app);
    const std::wstring chosen = m_pLanguageComboBox->currentText().toStdWString();
    // Row 0 and an empty choice (-1) both keep the locale default. Otherwise the shown name is
    // looked up for its id, and the first of equal names wins.
    if (m_pLanguageComboBox->currentIndex() > 0) {
        for (std::size_t i = 0; i < ids.size() && i < names.size(); ++i) {
            if (names[i] == chosen) {
                language = ids[i];
                break;
            }
        }
    }
    if (language != app.read(L"/APP/language", std::nothrow)) {
        // The arrow replaces any override cursor for as long as the message is up; restoring then
        // brings the earlier one back.
        QApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
        bss::AnApplication::messageInformation(
            tr("Application settings"), tr("You must restart the application to change the application language"),
            QMessageBox::Ok);
        QApplication::restoreOverrideCursor();
        app.write(L"/APP/language", language);
    }

    // 2 to 6. Switches, units, time shift.
    app.write(L"/APP/savemaponexit", m_pSaveMapAppereanceCheckBox->isChecked() ? 1 : 0);
    app.write(L"/APP/saveuserdataonexit", m_pSaveUserDataCheckBox->isChecked() ? 1 : 0);
    app.write(L"/APP/openmapatstartup", m_pOpenLastMapCheckBox->isChecked() ? 1 : 0);
    const bool imperial = m_pBritainRadioButton->isChecked();
    app.write(L"/APP/unitsystem", std::wstring(imperial ? L"britain" : L"metric"));
    // Stores the form the constructor reads: the word default, or the minutes, so 5 hours and 30
    // minutes become 330 and -1 with -30 become -90.
    if (m_pGmtOffsetDefaultRadioButton->isChecked())
        app.write(L"/APP/gmt_time_shift", std::wstring(L"default"));
    else
        app.write(L"/APP/gmt_time_shift", m_pHoursSpinBox->value() * 60 + m_pMinutesSpinBox->value());
    // The codes 2 for britain and 1 for metric must agree with those in readUnitsAndTimeShift.
    m_app.initUnitsConvertor(imperial ? 2 : 1);
    app.write(L"/APP/bigpixmaps", m_pToolbarBigPixmapsCheckBox->isChecked() ? 1 : 0);

    // 7. Input dialogs.
    storeInputDialogs();

    // 8. Style.
    app.write(L"/APP/style_sheet", m_pStylesCombo->currentIndex());
    // applyStyle reads style_sheet from the settings document, so it has to follow the write.
    m_app.applyStyle();
}

void TavilaSettingsDlg::storeInputDialogs()
{
    TavilaSubsystems* subsystems = m_app.tavilaSubsystems();
    beacon::RWBOperator app(m_app.sfsDoc(), nullptr);
    // Without subsystems there are no records to arrange, and an empty layout is stored.
    if (!subsystems) {
        app.write(L"/APP/inputdialogslayout", std::wstring());
        return;
    }
    // A reference, so the moves below change the subsystems' own order and not a copy.
    QList<InputDialogItem*>& records = subsystems->m_inputDialogs;
    for (int row = 0; row < m_pInputDialogsListWidget->count(); ++row) {
        const QListWidgetItem* item = m_pInputDialogsListWidget->item(row);
        const bool visible = item->checkState() == Qt::Checked;
        // Built anew for each row because a move on the previous row has changed the order. The
        // check after it ends the loop if there are now fewer records than rows.
        const QList<InputDialogItem*> withDialog = recordsWithDialog(subsystems);
        if (row >= withDialog.size())
            break;
        InputDialogItem* place = withDialog.at(row);
        // Rows and records are matched by the shown dialog name, so two dialogs of the same name
        // could not be told apart.
        if (place->dialogName == item->text()) {
            place->visible = visible;
            continue;
        }
        // The record named on this row moves to the place of the one that stands there.
        for (int later = row + 1; later < withDialog.size(); ++later) {
            InputDialogItem* record = withDialog.at(later);
            if (record->dialogName != item->text())
                continue;
            record->visible = visible;
            // Positions are looked up in the full list, which also holds records without a widget.
            // With A, B, C, D, where B has no widget, and rows D, A, C, the first pass moves index
            // 3 to 0 and gives D, A, B, C; the other rows then fit.
            records.move(records.indexOf(record), records.indexOf(place));
            break;
        }
    }
    // Written after the loop, so that the text reflects the final order and visibility.
    app.write(L"/APP/inputdialogslayout", subsystems->inputDialogsLayoutText().toStdWString());
}

} // namespace tavila
