#pragma once

// The widgets of the import wizard: the stacked pages and the row of buttons below them. Each
// page's widgets carry the page's number in their names ("p0...", "p1..."), so that a page
// reaches only its own.

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QComboBox>
#include <QStackedWidget>

class QDialog;
class QExScaleCombo;
class QExTableWidget;
class QProgressBar;
class QTableWidget;
class QTextEdit;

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
    QCheckBox* p1firstRowCheckBox = nullptr;
    QWidget* p1codePageGroup = nullptr;
    QComboBox* p1codePageCombo = nullptr;
    QLabel* p1previewStatic = nullptr;
    QTableWidget* p1previewTable = nullptr;

    // Page 2: the coordinate system and the columns that place the records.
    QGroupBox* p2coordinateSystem = nullptr;
    QExTableWidget* p2coordinateTable = nullptr;
    QGroupBox* p2locationColumns = nullptr;
    QLabel* p2coordMeaning1Static = nullptr;
    QComboBox* p2coordColumn1Combo = nullptr;
    QLabel* p2coordMeaning2Static = nullptr;
    QComboBox* p2coordColumn2Combo = nullptr;
    QGroupBox* p2postcodeColumns = nullptr;
    QLabel* commonplaceness_21 = nullptr;
    QComboBox* p2postcodeColumnCombo = nullptr;
    QLabel* commonplaceness_22 = nullptr;
    QComboBox* p2countryCombo = nullptr;
    QLabel* p2coordinateSample = nullptr;

    // Page 3: the icons.
    QGroupBox* commonplaceness_30 = nullptr;
    QRadioButton* p3iconSingleRadio = nullptr;
    QRadioButton* p3iconMultiFixRadio = nullptr;
    QRadioButton* p3iconMultiColRadio = nullptr;
    QComboBox* p3styleColumnCombo = nullptr;
    QGroupBox* p3iconMultipleGroup = nullptr;
    QExTableWidget* p3iconTable = nullptr;
    QPushButton* p3addButton = nullptr;
    QPushButton* p3delButton = nullptr;
    QLabel* p3infoLabel = nullptr;
    QPushButton* p3browseMultiButton = nullptr;
    QGroupBox* p3iconSingleGroup = nullptr;
    QLabel* p3previewLabel = nullptr;
    QPushButton* p3browseSingleButton = nullptr;
    QLineEdit* p3iconPathEdit = nullptr;
    QLabel* commonplaceness_31 = nullptr;
    QExScaleCombo* p3minZoomEdit = nullptr;
    QLabel* commonplaceness_32 = nullptr;
    QExScaleCombo* p3maxZoomEdit = nullptr;

    // Page 4: the kind of data and the columns.
    QGroupBox* commonplaceness_40 = nullptr;
    QRadioButton* p4importRadio = nullptr;
    QRadioButton* p4cameraRadio = nullptr;
    QGroupBox* commonplaceness_41 = nullptr;
    QLabel* p4nameLabel = nullptr;
    QLabel* p4noteLabel = nullptr;
    QLabel* p4spazLabel = nullptr;
    QExTableWidget* p4visibilityTable = nullptr;

    // Page 5: the summary.
    QLabel* commonplaceness_50 = nullptr;
    QTextEdit* p5summaryTextEdit = nullptr;

    // Page 6: the run.
    QLabel* commonplaceness_60 = nullptr;
    QPushButton* p6runImportButton = nullptr;
    QProgressBar* p6importProgressBar = nullptr;
    QTextEdit* p6reportTextEdit = nullptr;
    QCheckBox* p6packCheckBox = nullptr;

private:
    void setupPage0(QDialog* dialog);
    void setupPage1(QDialog* dialog);
    void setupPage2();
    void setupPage3();
    void setupPage4();
    void setupPage5();
    void setupPage6();
};

} // namespace Ui
