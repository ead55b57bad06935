#pragma once

// The dialog that changes a password: the old one (asked only when there is one), and the new
// one twice. A new password holds letters and digits only; an empty one is accepted.

#include "common/rovenna_export.h"
#include "ui_change_password_ui.h"

#include <QDialog>
#include <QString>

namespace qex {

class ROVENNA_EXPORT ChangePasswordDlg : public QDialog, public Ui_ChangePasswordUI {
    Q_OBJECT

public:
    explicit ChangePasswordDlg(const QString& oldPassword, QWidget* parent = nullptr);

    const QString& newPassword() const { return m_newPassword; }

protected slots:
    // Refuses, with a warning, a wrong old password, two new entries that differ and a new
    // password that is not alphanumeric; the dialog then stays open.
    void accept() override;

private:
    QString m_oldPassword;
    QString m_newPassword;
};

} // namespace qex
