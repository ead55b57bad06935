#pragma once

// The parameters of the built-in journey reports: the period, whether vehicle headers and column
// titles are written, and the output file (typed, or chosen as a .csv file for the table and a
// .txt file for the text layouts). The values stay for the rest of the process, so the next report
// starts with them; they are never written to the settings.

#include <QDate>
#include <QDialog>
#include <QString>

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

namespace tracker {

class DefaultReporterParametersDlg : public QDialog {
    Q_OBJECT

public:
    // csv: for the table ("CSV report"), else for a text layout.
    explicit DefaultReporterParametersDlg(QWidget* parent, bool csv = false);

    static QString m_fileName;
    static QDate m_dateFrom;
    static QDate m_dateTo;
    static bool m_reportHeader;

protected slots:
    void browseFileName();
    void accept() override;

private:
    QDateEdit* m_pReportFromDateEdit;
    QDateEdit* m_pReportToDateEdit;
    QCheckBox* m_pReportHeaderCheckBox;
    QLineEdit* m_pReportFileNameLineEdit;
    QPushButton* m_pBrowseReportFileNameToolButton;
    QPushButton* m_pButtonOk;
    QPushButton* m_pButtonCancel;
    bool m_csv;
};

} // namespace tracker
