/*
 * Asks the user for file names, texts and dialog answers through a table of functions that callers
 * can replace. prompts hands out the table itself, so a changed entry serves every later caller
 * until resetPrompts puts the standard ones back. In an unattended run the standard ones log a
 * warning and act as if the user had cancelled.
 */
#include "main/prompts.h"

#include "common/log_file.h"

#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>

namespace tavila {

namespace {

bool unattended(const QString& what)
{
    if (qEnvironmentVariableIsEmpty("ORBISK_UNATTENDED"))
        return false;
    g_log.warning(false, L"%ls: cancelled, the run is unattended", what.toStdWString().c_str());
    return true;
}

QString saveFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)
{
    return unattended(caption) ? QString() : QFileDialog::getSaveFileName(parent, caption, folder, filter);
}

QString openFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)
{
    return unattended(caption) ? QString() : QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

bool text(QWidget* parent, const QString& title, const QString& label, QString& value)
{
    if (unattended(title))
        return false;
    bool ok = false;
    // The flag tells a cancel from an empty answer; value is overwritten only on acceptance.
    const QString answer = QInputDialog::getText(parent, title, label, QLineEdit::Normal, value, &ok);
    if (ok)
        value = answer;
    return ok;
}

int dialog(QDialog& shown)
{
    return unattended(shown.windowTitle()) ? int(QDialog::Rejected) : shown.exec();
}

// The order must follow the fields of Prompts.
constexpr Prompts kStandard{&saveFileName, &openFileName, &text, &dialog};

Prompts g_prompts = kStandard;

} // namespace

Prompts& prompts()
{
    return g_prompts;
}

void resetPrompts()
{
    g_prompts = kStandard;
}

} // namespace tavila
