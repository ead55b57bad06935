#include "main/tavila_dialogs.h"

#include <QApplication>

namespace tavila {

TavilaStartModeDlg::TavilaStartModeDlg() : QDialog(nullptr)
{
    setupUi(this);
    setWindowIcon(QApplication::windowIcon());
    connect(m_pLastSettingsPushButton, &QPushButton::clicked, this, &TavilaStartModeDlg::acceptWithLastSettings);
    connect(m_pDefaultSettingsPushButton, &QPushButton::clicked, this, &TavilaStartModeDlg::acceptWithDefaultSettings);
    connect(m_pCancelPushButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TavilaStartModeDlg::acceptWithLastSettings()
{
    m_bDefaultSettings = false;
    accept();
}

void TavilaStartModeDlg::acceptWithDefaultSettings()
{
    m_bDefaultSettings = true;
    accept();
}

TavilaAboutDlg::TavilaAboutDlg(QWidget* parent, const QString& version) : QDialog(parent)
{
    setupUi(this);
    setWindowIcon(QApplication::windowIcon());
    m_pProductLabel->setText(m_pProductLabel->text() + QLatin1Char(' ') + version);
    m_pBuildLabel->setText(QDialog::tr("Build date") + QStringLiteral(": ") + QStringLiteral(__DATE__) +
                           QStringLiteral(", ") + QDialog::tr("ver.") + QStringLiteral(": ") + version);
    m_pQtVersionLabel->setText(QDialog::tr("Built on Qt ver.") + QLatin1Char(' ') + QString::fromLatin1(qVersion()) +
                               QLatin1Char(' ') + QDialog::tr("libraries"));
    connect(m_pClosePushButton, &QPushButton::clicked, this, &QDialog::close);
}

} // namespace tavila
