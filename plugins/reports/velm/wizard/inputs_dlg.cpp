/*
 * Copies the input settings into the controls when the page is shown and back when it is left. The
 * words for the states sit in a two by two table, with a row for each input.
 */
#include "velm/wizard/inputs_dlg.h"

#include "velm/settings.h"

#include <QTableWidgetItem>

namespace reporter_velm {

InputsDlg::InputsDlg(QWidget* parent, ReporterVelm* reporter) : AWizardPage(parent, reporter)
{
    setupUi(body());
}

void InputsDlg::currentChanged(int id)
{
    if (id != m_id)
        return;
    const Settings& s = settings();
    // The inputs report always lists inputs; what it asks is which of them.
    const bool inputsReport = s.m_reportType == InputsReportType;
    _showInputs->setVisible(!inputsReport);
    modeLabel->setVisible(inputsReport);
    _inputsMode->setVisible(inputsReport);
    _showInputs->setChecked(s.m_showInputs);
    _inputsMode->setCurrentIndex(s.m_inputsMode);
    // Rows count from 0 but inputs from 1: cell (1, 0) holds inputText(2, true). setItem deletes
    // the item it replaces, so refilling does not leak.
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column)
            _inputsTable->setItem(row, column, new QTableWidgetItem(s.inputText(row + 1, column == 0)));
}

void InputsDlg::savePage(int id)
{
    if (id != m_id)
        return;
    Settings& s = settings();
    s.m_showInputs = _showInputs->isChecked();
    // With nothing selected the index is -1 and the stored mode stays.
    if (_inputsMode->currentIndex() >= 0)
        s.m_inputsMode = _inputsMode->currentIndex();
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column) {
            const QTableWidgetItem* item = _inputsTable->item(row, column);
            s.setInputText(row + 1, column == 0, item ? item->text() : QString());
        }
}

} // namespace reporter_velm
