/*
 * Lets the user pick a start moment and hands it over in m_historyStart, which is worth reading
 * only after exec() has returned Accepted.
 */
#include "thdQtVelm/vtu_download_history_dlg.h"

#include "widgets/qt_date_time.h"

#include <QApplication>

namespace thdqt_velm {

VtuDownloadHistoryDlg::VtuDownloadHistoryDlg(QWidget* parent) : QDialog(parent)
{
    setupUi(this);
    setWindowIcon(QApplication::windowIcon());
    m_pHistoryStartDateTimeEdit->setDisplayFormat(withoutSeconds(m_pHistoryStartDateTimeEdit->displayFormat()));
    m_pHistoryStartDateTimeEdit->setDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    connect(m_pOkPushButton, &QPushButton::clicked, this, &VtuDownloadHistoryDlg::accept);
    connect(m_pCancelPushButton, &QPushButton::clicked, this, &VtuDownloadHistoryDlg::reject);
}

QString VtuDownloadHistoryDlg::withoutSeconds(QString format)
{
    // "HH:mm:ss" loses ":s" first and then the remaining "s", which leaves "HH:mm".
    format.remove(QStringLiteral(":s"));
    format.remove(QLatin1Char('s'));
    return format;
}

void VtuDownloadHistoryDlg::accept()
{
    // Stored before the base call, which ends the caller's exec().
    m_historyStart = velm::dateTimeQt2Velm(m_pHistoryStartDateTimeEdit->dateTime());
    QDialog::accept();
}

} // namespace thdqt_velm
