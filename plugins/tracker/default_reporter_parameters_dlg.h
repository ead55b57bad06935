#pragma once

// The parameters of the built-in journey reports: the period, whether vehicle headers and column
// titles are written, and the output file. The values stay for the rest of the process, so the
// next report starts with them; they are never written to the settings.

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
    explicit DefaultReporterParametersDlg(QWidget* parent);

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
};

} // namespace tracker
