/*
 * Builds the parameter dialog in code and keeps its values in static members that outlive it. The
 * constructor fills the fields from these members, accept() checks the fields and writes them
 * back, and the reporter reads the members once exec() has returned Accepted. browseFileName()
 * helps to fill in the file name, with an ending that depends on the kind of report.
 */
#include "plugins/tracker/default_reporter_parameters_dlg.h"

#include "bss/an_application.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace tracker {

QString DefaultReporterParametersDlg::m_fileName;
// Set when the program starts, so in a program left running overnight the first report still
// offers the day of the start.
QDate DefaultReporterParametersDlg::m_dateFrom = QDate::currentDate();
QDate DefaultReporterParametersDlg::m_dateTo = QDate::currentDate();
bool DefaultReporterParametersDlg::m_reportHeader = true;

// The csv flag affects only the ending and the filter offered by browseFileName().
DefaultReporterParametersDlg::DefaultReporterParametersDlg(QWidget* parent, bool csv) : QDialog(parent), m_csv(csv)
{
    setObjectName(QStringLiteral("DefaultReporterParametersDlg"));
    setWindowTitle(tr("Report parameters"));
    setWindowIcon(QApplication::windowIcon());
    // Returns the plain QWidget pointer, hence the casts below; each goes back to the type just
    // created on the same line.
    const auto name = [](QWidget* widget, const char* objectName) {
        widget->setObjectName(QLatin1String(objectName));
        return widget;
    };
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout();
    grid->addWidget(name(new QLabel(tr("Date"), this), "textLabel3"), 0, 0);
    m_pReportFromDateEdit = static_cast<QDateEdit*>(name(new QDateEdit(this), "m_pReportFromDateEdit"));
    grid->addWidget(m_pReportFromDateEdit, 0, 1);
    grid->addWidget(name(new QLabel(QStringLiteral("-"), this), "textLabel4_2"), 0, 2);
    m_pReportToDateEdit = static_cast<QDateEdit*>(name(new QDateEdit(this), "m_pReportToDateEdit"));
    grid->addWidget(m_pReportToDateEdit, 0, 3);
    m_pReportHeaderCheckBox =
        static_cast<QCheckBox*>(name(new QCheckBox(tr("Report header"), this), "m_pReportHeaderCheckBox"));
    grid->addWidget(m_pReportHeaderCheckBox, 1, 1, 1, 3);
    grid->addWidget(name(new QLabel(tr("File"), this), "textLabel5"), 2, 0);
    auto* fileRow = new QHBoxLayout();
    m_pReportFileNameLineEdit =
        static_cast<QLineEdit*>(name(new QLineEdit(this), "m_pReportFileNameLineEdit"));
    m_pBrowseReportFileNameToolButton = static_cast<QPushButton*>(
        name(new QPushButton(QStringLiteral("..."), this), "m_pBrowseReportFileNameToolButton"));
    m_pBrowseReportFileNameToolButton->setMaximumSize(30, 21);
    // The stretch factor gives spare width to the name, not to the button.
    fileRow->addWidget(m_pReportFileNameLineEdit, 1);
    fileRow->addWidget(m_pBrowseReportFileNameToolButton);
    grid->addLayout(fileRow, 2, 1, 1, 3);
    layout->addLayout(grid);
    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("line2"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    m_pButtonOk = static_cast<QPushButton*>(name(new QPushButton(tr("&OK"), this), "m_pButtonOk"));
    // Enter in the dialog then acts like a click on OK and runs the checks of accept().
    m_pButtonOk->setDefault(true);
    m_pButtonCancel = static_cast<QPushButton*>(name(new QPushButton(tr("&Cancel"), this), "m_pButtonCancel"));
    buttons->addWidget(m_pButtonOk);
    buttons->addWidget(m_pButtonCancel);
    layout->addLayout(buttons);

    // Each call continues from the widget the previous one ended with. A new field has to be
    // linked on both sides, or the chain breaks.
    setTabOrder(m_pReportFromDateEdit, m_pReportToDateEdit);
    setTabOrder(m_pReportToDateEdit, m_pReportHeaderCheckBox);
    setTabOrder(m_pReportHeaderCheckBox, m_pReportFileNameLineEdit);
    setTabOrder(m_pReportFileNameLineEdit, m_pBrowseReportFileNameToolButton);
    setTabOrder(m_pBrowseReportFileNameToolButton, m_pButtonOk);
    setTabOrder(m_pButtonOk, m_pButtonCancel);

    // The fields start with the values of the last accepted report, or with the defaults above.
    m_pReportHeaderCheckBox->setChecked(m_reportHeader);
    m_pReportFromDateEdit->setDate(m_dateFrom);
    m_pReportToDateEdit->setDate(m_dateTo);
    m_pReportFileNameLineEdit->setText(m_fileName);
    // These connections are looked up by name at run time: a renamed slot would still compile, but
    // the button would do nothing.
    connect(m_pBrowseReportFileNameToolButton, SIGNAL(clicked()), this, SLOT(browseFileName()));
    connect(m_pButtonOk, SIGNAL(clicked()), this, SLOT(accept()));
    connect(m_pButtonCancel, SIGNAL(clicked()), this, SLOT(reject()));
}

void DefaultReporterParametersDlg::browseFileName()
{
    // The table is offered as a .csv file, the text layouts as .txt; a name kept from a report of
    // the other kind takes this one's ending.
    const QString ending = m_csv ? QStringLiteral(".csv") : QStringLiteral(".txt");
    const QString otherEnding = m_csv ? QStringLiteral(".txt") : QStringLiteral(".csv");
    // Starts from the text in the field, so a name typed but not yet accepted is used.
    QString start = m_pReportFileNameLineEdit->text().trimmed();
    // An empty field gives "report.csv" for the table. For the same report "trip.TXT" becomes
    // "trip.csv", while a name with some other ending stays as it is.
    if (start.isEmpty())
        start = QStringLiteral("report") + ending;
    else if (start.endsWith(otherEnding, Qt::CaseInsensitive))
        start = start.chopped(otherEnding.size()) + ending;
    const QString filter =
        m_csv ? tr("CSV files") + QStringLiteral("(*.csv)") : tr("Text files") + QStringLiteral("(*.txt)");
    const QString chosen = bss::AnApplication::saveFileName(this, QString(), start, filter);
    // An empty name means that nothing was chosen; the field keeps its text.
    if (chosen.isEmpty())
        return;
    // Kept at once, so the choice is offered again next time even if this dialog is cancelled.
    m_fileName = chosen;
    m_pReportFileNameLineEdit->setText(chosen);
}

// A failed check returns without calling the base class, so the dialog stays open for a
// correction.
void DefaultReporterParametersDlg::accept()
{
    // Equal dates pass, which makes a report of a single day possible.
    if (m_pReportFromDateEdit->date() > m_pReportToDateEdit->date()) {
        bss::AnApplication::messageWarning(tr("Report"), tr("Invalid date values"), QMessageBox::Ok);
        return;
    }
    // What the field shows, typed or chosen.
    m_fileName = m_pReportFileNameLineEdit->text().trimmed();
    // The name was trimmed before, so blanks alone count as empty.
    if (m_fileName.isEmpty()) {
        bss::AnApplication::messageWarning(tr("Report"), tr("Filled in file name"), QMessageBox::Ok);
        return;
    }
    // Header and period are stored after both checks, so a cancelled or refused dialog does not
    // change them.
    m_reportHeader = m_pReportHeaderCheckBox->isChecked();
    m_dateFrom = m_pReportFromDateEdit->date();
    m_dateTo = m_pReportToDateEdit->date();
    QDialog::accept();
}

} // namespace tracker
