#pragma once

// The questions the program asks a person: a file name to save or open, a line of text, and its
// own modal dialogs. They go through this table so that tests answer them in place of a person;
// the defaults are Qt's standard dialogs and QDialog::exec. An unattended run (ORBISK_UNATTENDED)
// cancels each of them and notes it in the log.

#include <QString>

class QDialog;
class QWidget;

namespace tavila {

struct Prompts {
    // An empty name means cancelled.
    QString (*saveFileName)(QWidget* parent, const QString& caption, const QString& folder, const QString& filter);
    QString (*openFileName)(QWidget* parent, const QString& caption, const QString& folder, const QString& filter);
    // False when cancelled.
    bool (*text)(QWidget* parent, const QString& title, const QString& label, QString& text);
    // The dialog's result code.
    int (*dialog)(QDialog& dialog);
};

// The table in use; tests replace entries and put the standard ones back with resetPrompts.
Prompts& prompts();
void resetPrompts();

} // namespace tavila
