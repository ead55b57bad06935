#include "widgets/change_password_dlg.h"

#include "bss/an_application.h"

#include <QApplication>
#include <QMessageBox>

#include <cwctype>
#include <string>

namespace qex {

ChangePasswordDlg::ChangePasswordDlg(const QString& oldPassword, QWidget* parent)
    : QDialog(parent), m_oldPassword(oldPassword)
{
    setupUi(this);
    setWindowIcon(QApplication::windowIcon());
    if (m_oldPassword.isEmpty()) {
        m_pOldPasswordTextLabel->hide();
        m_pOldPasswordLineEdit->hide();
    }
    connect(m_pOkPushButton, &QPushButton::clicked, this, &ChangePasswordDlg::accept);
    connect(m_pCancelPushButton, &QPushButton::clicked, this, &ChangePasswordDlg::reject);
}

void ChangePasswordDlg::accept()
{
    QString refusal;
    const QString entered = m_pNewPasswordLineEdit->text();
    if (!m_oldPassword.isEmpty() && m_pOldPasswordLineEdit->text() != m_oldPassword) {
        refusal = tr("Invalid old password entered.");
    } else if (entered != m_pNewPasswordTestLineEdit->text()) {
        refusal = tr("You must enter the same new password correctly twice.");
    } else {
        for (const wchar_t c : entered.toStdWString()) {
            if (!std::iswalnum(static_cast<wint_t>(c))) {
                refusal =
                    tr("Password may contain only alphanumeric characters") + QStringLiteral(" (A - Z, a - z, 0 - 9)");
                break;
            }
        }
    }
    if (!refusal.isEmpty()) {
        bss::AnApplication::messageWarning(tr("Password"), refusal, QMessageBox::Ok);
        return;
    }
    m_newPassword = entered;
    QDialog::accept();
}

} // namespace qex
