#pragma once

// Asks from which date and time on a unit's history is to be downloaded: a date-time editor
// showing hours and minutes, set to today at midnight.

#include "common/date_time.h"
#include "ui_vtu_download_history.h"

#include <QDialog>

namespace thdqt_velm {

class VtuDownloadHistoryDlg : public QDialog, public Ui::VtuDownloadHistoryUI {
    Q_OBJECT

public:
    explicit VtuDownloadHistoryDlg(QWidget* parent);

    // Set by accept(); both words all ones until then.
    velm::DateTime m_historyStart;

    // The editor's display format without its seconds.
    static QString withoutSeconds(QString format);

public slots:
    void accept() override;
};

} // namespace thdqt_velm
