#pragma once

// The part that the writers' parameters dialogs share: the period's dates, the output file typed
// into its field or chosen through a file dialog, and OK, which checks the values and stores them
// in the writer's remembered values; a failed check says why and keeps the dialog open.

#include <QDate>
#include <QDialog>
#include <QString>

class QDateEdit;
class QLineEdit;
class QAbstractButton;

namespace reporter_frame {

// What a writer keeps of its dialog for the rest of the run.
struct RememberedValues {
    QString fileName;
    QDate fromDate = QDate::currentDate();
    QDate toDate = QDate::currentDate();
};

class ParametersDialog : public QDialog {
    Q_OBJECT

public:
    struct FileChoice {
        QString defaultName;
        QString filter;
        // Appended when the chosen name does not end in it; empty for none.
        QString extension;
    };

    ParametersDialog(RememberedValues& remembered, const QString& messageTitle, const FileChoice& choice,
                     QWidget* parent = nullptr);

    void accept() override;

public slots:
    void browseFileName();

protected:
    // Connects the shared widgets of the form and shows the remembered values.
    void setUpShared(QDateEdit* from, QDateEdit* to, QLineEdit* file, QAbstractButton* browse, QAbstractButton* ok,
                     QAbstractButton* cancel);
    // The writer's own checks after the dates and before the file; the text of the first that
    // fails, or an empty text.
    virtual QString checkOwn() const { return QString(); }
    // Stores the writer's own values once every check passed.
    virtual void storeOwn() {}
    void warn(const QString& text);

private:
    // The name with the writer's extension when it lacks it.
    QString withExtension(const QString& name) const;

    RememberedValues& m_remembered;
    QString m_messageTitle;
    FileChoice m_choice;
    QString m_fileName;
    QDateEdit* m_pFrom = nullptr;
    QDateEdit* m_pTo = nullptr;
    QLineEdit* m_pFile = nullptr;
};

} // namespace reporter_frame
