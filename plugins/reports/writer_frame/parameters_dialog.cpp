/*
 * Moves values between the writer's remembered ones and the form. setUpShared fills the fields and
 * must run before browsing or accept, as the widget pointers are null until then. The name being
 * edited lives in m_fileName, apart from the remembered one, which accept overwrites only once
 * every check has passed, so Cancel leaves the shared values as they were.
 */
#include "writer_frame/parameters_dialog.h"

#include "bss/an_application.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QMessageBox>

namespace reporter_frame {

// Only a reference to `remembered` is kept, so the caller's object must outlive the dialog.
ParametersDialog::ParametersDialog(RememberedValues& remembered, const QString& messageTitle,
                                   const FileChoice& choice, QWidget* parent)
    : QDialog(parent), m_remembered(remembered), m_messageTitle(messageTitle), m_choice(choice),
      m_fileName(remembered.fileName)
{
    setWindowIcon(QApplication::windowIcon());
}

void ParametersDialog::setUpShared(QDateEdit* from, QDateEdit* to, QLineEdit* file, QAbstractButton* browse,
                                   QAbstractButton* ok, QAbstractButton* cancel)
{
    m_pFrom = from;
    m_pTo = to;
    m_pFile = file;
    m_pFrom->setDate(m_remembered.fromDate);
    m_pTo->setDate(m_remembered.toDate);
    // The name may be typed as well as chosen.
    m_pFile->setReadOnly(false);
    m_pFile->setText(m_fileName);
    connect(browse, &QAbstractButton::clicked, this, &ParametersDialog::browseFileName);
    connect(ok, &QAbstractButton::clicked, this, &ParametersDialog::accept);
    connect(cancel, &QAbstractButton::clicked, this, &ParametersDialog::reject);
}

void ParametersDialog::browseFileName()
{
    const QString start = m_fileName.isEmpty() ? m_choice.defaultName : m_fileName;
    QString name = bss::AnApplication::saveFileName(this, QString(), start, m_choice.filter);
    if (name.isEmpty())
        return;
    m_fileName = withExtension(name);
    m_pFile->setText(m_fileName);
}

// With the extension ".csv", "trips" becomes "trips.csv" and "trips.csv" stays, so a chosen name
// can pass through here again in accept.
QString ParametersDialog::withExtension(const QString& name) const
{
    if (!m_choice.extension.isEmpty() && !name.endsWith(m_choice.extension))
        return name + m_choice.extension;
    return name;
}

void ParametersDialog::warn(const QString& text)
{
    QMessageBox box(QMessageBox::Warning, m_messageTitle, text, QMessageBox::Ok, this);
    bss::AnApplication::execMessageBox(box);
}

void ParametersDialog::accept()
{
    // Equal dates pass: a period may be a single day.
    if (m_pTo->date() < m_pFrom->date()) {
        warn(tr("Invalid date values"));
        return;
    }
    if (const QString own = checkOwn(); !own.isEmpty()) {
        warn(own);
        return;
    }
    // What the field shows, typed or chosen.
    const QString typed = m_pFile->text().trimmed();
    // A blank field stays empty rather than turning into the bare extension, which would get past
    // the check below.
    m_fileName = typed.isEmpty() ? QString() : withExtension(typed);
    if (m_fileName.isEmpty()) {
        warn(tr("Filled in file name"));
        return;
    }
    m_remembered.fileName = m_fileName;
    m_remembered.fromDate = m_pFrom->date();
    m_remembered.toDate = m_pTo->date();
    // Runs before QDialog::accept ends the dialog, so the caller then finds the writer's own
    // values stored as well.
    storeOwn();
    QDialog::accept();
}

} // namespace reporter_frame
