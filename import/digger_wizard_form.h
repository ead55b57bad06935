#pragma once

// The widgets of the import wizard: the stacked pages and the row of buttons below them. Each
// page's widgets carry the page's number in their names ("p0...", "p1..."), so that a page
// reaches only its own.

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QComboBox>
#include <QStackedWidget>

class QDialog;
class QExTableWidget;

namespace Ui {

class DiggerWizardDlg {
public:
    void setupUi(QDialog* dialog);

    QStackedWidget* wWizard = nullptr;
    QWidget* page[7] = {};
    QGroupBox* wGroup = nullptr;
    QPushButton* wRestore = nullptr;
    QPushButton* wBack = nullptr;
    QPushButton* wNext = nullptr;
    QPushButton* wCancel = nullptr;

    // Page 0: a new import or an existing one.
    QRadioButton* p0makeImportRadio = nullptr;
    QLabel* p0makeImportText = nullptr;
    QLineEdit* p0makeImportEdit = nullptr;
    QFrame* p0lineSpacer = nullptr;
    QRadioButton* p0editImportRadio = nullptr;
    QPushButton* p0editImportDelete = nullptr;
    QExTableWidget* p0editImportTable = nullptr;

    // Page 1: the data source.
    QGroupBox* p1makeDriverGroup = nullptr;
    QComboBox* p1driverCombo = nullptr;
    QPushButton* p1makeDriverButton = nullptr;
    QGroupBox* p1editDriverGroup = nullptr;
    QLabel* p1driverStatic = nullptr;
    QPushButton* p1editDriverButton = nullptr;
    QGroupBox* commonplaceness_10 = nullptr;
    QLabel* p1infoStatic = nullptr;
    QLabel* p1statusStatic = nullptr;

private:
    void setupPage0(QDialog* dialog);
    void setupPage1(QDialog* dialog);
};

} // namespace Ui
