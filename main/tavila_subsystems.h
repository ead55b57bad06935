#pragma once

// Keeper of the subsystems' dialogs: each announced dialog becomes a tab of the main window's
// input dock (left) or output dock (bottom). It owns the records, never the dialogs, decides the
// order of the tabs and remembers which input dialogs the user wants, in which order, as the
// layout text "/APP/inputdialogslayout" of the settings document:
//   [subsystemID,dialogID,1],[subsystemID,dialogID,0],...

#include <QList>
#include <QObject>
#include <QString>

class QTabWidget;
class QWidget;

namespace tavila {

class TavilaMainWindow;

// The dialog that a tab page holds: the page's first child that is a widget.
QWidget* dialogOfPage(const QWidget* page);

struct InputDialogItem {
    QWidget* widget = nullptr; // null while the record only comes from the layout text
    QString subsystemID;
    QString dialogID;
    QString dialogName;
    bool visible = true;
};

struct OutputDialogItem {
    QWidget* widget = nullptr;
    QString subsystemID;
    QString dialogName;
    int groupID = 0;
    bool visible = true;
};

class TavilaSubsystems : public QObject {
    Q_OBJECT

public:
    explicit TavilaSubsystems(TavilaMainWindow* mainWindow);
    ~TavilaSubsystems() override;

    void applyInputDialogsLayout(QString text);
    void rebuildInputTabs();
    void insertOutputTab(const QString& subsystemID, const QString& dialogName, int groupID, QWidget* widget);
    // The layout text of the records as they stand.
    QString inputDialogsLayoutText() const;

    // Read by the main window; the settings page may reorder it and set the visible flags.
    QList<InputDialogItem*> m_inputDialogs;
    const QList<OutputDialogItem*>& outputDialogs() const { return m_outputDialogs; }

public slots:
    void newInputDialog(QString subsystemID, QString dialogName, QString dialogID, QWidget* pWidget);
    void activateInputDialog(QString subsystemID, QString dialogID, bool bShow);
    void activateInputDialog(QString subsystemID, QString dialogID);
    void getActiveInputDialog(QString& subsystemID, QString& dialogID);
    void switchInputDialogVisible(int iInputDialog);
    void maximizeInputDialog(QString subsystemID, QString dialogID);
    void restoreInputDialog();
    void newOutputDialog(QString subsystemID, QString dialogName, int groupID, QWidget* pWidget);
    bool activateOutputDialog(QString subsystemID, QString dialogName);
    // The output dock's first tab in front: what a start shows, rather than the last dialog that a
    // subsystem announced while it started.
    void activateFirstOutputDialog();
    void showOutputDialog(QString subsystemID, QString dialogName);
    void hideOutputDialog(QString subsystemID, QString dialogName);

protected slots:
    void inputDialogDestroyed(QObject* pDestroyedInputDialog);
    void outputDialogDestroyed(QObject* pDestroyedOutputDialog);

private:
    QTabWidget* inputTabs() const;
    QTabWidget* outputTabs() const;
    InputDialogItem* inputByDialogID(const QString& dialogID, int* position = nullptr) const;
    OutputDialogItem* outputRecord(const QString& subsystemID, const QString& dialogName) const;

    TavilaMainWindow* m_pMainWindow;
    QString m_inputDialogsLayout;
    QList<OutputDialogItem*> m_outputDialogs;
};

} // namespace tavila
