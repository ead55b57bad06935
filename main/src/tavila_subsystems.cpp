/*
 * Keeps a record for each input and output dialog and shows the dialogs as tab pages in two tab
 * widgets of the main window. A record stays when its tab is taken away, so a hidden dialog keeps
 * its place and can be shown again. The order of the input records decides the order of their
 * tabs: a layout text sets order and visibility, and the tabs are then rebuilt from the records.
 * Output tabs are instead inserted and removed one by one, at places worked out from the records.
 * When a dialog is destroyed, its signal removes the record and the tab together.
 */
#include "main/tavila_subsystems.h"

#include "beacon/rwb_operator.h"
#include "bss/an_application.h"
#include "common/exception.h"
#include "main/frame_host.h"
#include "main/tavila_main_window.h"

#include <QDockWidget>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tavila {

namespace {

// The widget that holds a tab page's dialog.
const QWidget* bodyOfPage(const QWidget* page)
{
    const auto* scroll = qobject_cast<const QScrollArea*>(page);
    return scroll ? scroll->widget() : nullptr;
}

// A dialog never is a tab page itself: it lives in a plain body of its own, so that taking the
// tab away leaves the dialog alive for its subsystem. The body scrolls inside its page, so that a
// tall dialog (the vehicles tree, say) never makes the main window taller than a small screen.
class DialogPage : public QScrollArea
{
public:
    DialogPage()
    {
        setFrameShape(QFrame::NoFrame);
        // The body follows the size of the page, so the dialog grows with the dock.
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    // As wide as the dialog needs beside a scroll bar, as low as the scroll area can be: only the
    // height gives way to a small screen.
    QSize minimumSizeHint() const override
    {
        // A body at least 200 wide beside a scroll bar of 16 asks for 216, so the vertical bar
        // does not cover the dialog. Before setWidget there is no body and the width is 0.
        const int width = widget() ? widget()->minimumSizeHint().width() + verticalScrollBar()->sizeHint().width() : 0;
        return {width, QScrollArea::minimumSizeHint().height()};
    }
};

// Returns the index the tab really got; an index of -1 appends. The page owns the body and the
// body owns the dialog, so deleting a page that still holds its dialog deletes the dialog too.
int addDialogTab(QTabWidget* tabs, QWidget* dialog, const QString& text, int index = -1)
{
    auto* page = new DialogPage;
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    dialog->setParent(body);
    layout->addWidget(dialog);
    dialog->setEnabled(true);
    // A dialog taken out of an earlier page was hidden there.
    dialog->show();
    page->setWidget(body);
    return tabs->insertTab(index, page, text);
}

// A dialog that is being destroyed still sits in its page and must not be touched: its page
// then goes once the dialog has left it.
void removeDialogTab(QTabWidget* tabs, int index, const QObject* dying = nullptr)
{
    QWidget* page = tabs->widget(index);
    page->setUpdatesEnabled(false);
    // removeTab only takes the page out of the tab widget; the page itself still has to be deleted
    // below.
    tabs->removeTab(index);
    QWidget* dialog = dialogOfPage(page);
    // Deleting the page now would delete the dialog a second time, from within its own
    // destruction. deleteLater waits for the event loop, when the dialog has left the body.
    if (dialog && dialog == dying) {
        page->hide();
        page->deleteLater();
        return;
    }
    if (dialog) {
        dialog->hide();
        // Must come before the delete, which would otherwise take the dialog along as a child of
        // the body.
        dialog->setParent(nullptr);
    }
    delete page;
}

// The dialog must not be null: null would match the first page that holds no dialog.
int tabOfDialog(const QTabWidget* tabs, const QWidget* dialog)
{
    for (int i = 0; i < tabs->count(); ++i)
        if (dialogOfPage(tabs->widget(i)) == dialog)
            return i;
    return -1;
}

// The tab whose page held an object that is being destroyed: the page still lists it among its
// children, or, once the widget has left it, the page is left without a dialog.
int tabOfDestroyed(const QTabWidget* tabs, const QObject* destroyed)
{
    // The exact match is tried over all pages first, so that an empty page further left is not
    // taken for the right one. The pointer is only compared, not used.
    for (int i = 0; i < tabs->count(); ++i) {
        const QWidget* body = bodyOfPage(tabs->widget(i));
        if (body && body->children().contains(const_cast<QObject*>(destroyed)))
            return i;
    }
    for (int i = 0; i < tabs->count(); ++i)
        if (!dialogOfPage(tabs->widget(i)))
            return i;
    return -1;
}

// A destroyed dialog leaves its record and its tab.
template <class Item> void forgetDestroyed(QList<Item*>& records, QTabWidget* tabs, const QObject* destroyed)
{
    for (int i = 0; i < records.size(); ++i)
        if (records[i]->widget == destroyed) {
            delete records.takeAt(i);
            break;
        }
    // The tab is looked for even if no record matched, as happens when newInputDialog has since
    // given the record another widget.
    const int tab = tabOfDestroyed(tabs, destroyed);
    if (tab >= 0)
        removeDialogTab(tabs, tab, destroyed);
}

// Output dialogs stand grouped by subsystem, in the order the subsystems first announced one,
// and by ascending groupID within a subsystem: the position in front of which a new dialog of
// subsystemID with groupID goes, or -1 for the end.
template <class Accept>
int outputPlace(const QList<OutputDialogItem*>& records, const QString& subsystemID, int groupID, Accept accept)
{
    // With records A1, A3, B1 (subsystem and groupID), a new A2 gets place 1, in front of A3;
    // another A3 gets 2, behind its equal and in front of B1; a first C gets -1. The result is an
    // index into the whole list, including records that accept turns down.
    bool seen = false;
    for (int i = 0; i < records.size(); ++i) {
        const OutputDialogItem* record = records[i];
        if (!accept(record))
            continue;
        if (record->subsystemID == subsystemID) {
            seen = true;
            if (record->groupID > groupID)
                return i;
        } else if (seen) {
            return i;
        }
    }
    return -1;
}

} // namespace

QWidget* dialogOfPage(const QWidget* page)
{
    const QWidget* body = bodyOfPage(page);
    if (!body)
        return nullptr;
    // The layout is a child of the body as well, hence the test for a widget.
    for (QObject* child : body->children())
        if (child->isWidgetType())
            return static_cast<QWidget*>(child);
    return nullptr;
}

TavilaSubsystems::TavilaSubsystems(TavilaMainWindow* mainWindow) : m_pMainWindow(mainWindow) {}

TavilaSubsystems::~TavilaSubsystems()
{
    // The lists own their records, which are created with new when a dialog is announced or a
    // layout entry names an unknown one.
    qDeleteAll(m_inputDialogs);
    qDeleteAll(m_outputDialogs);
}

QTabWidget* TavilaSubsystems::inputTabs() const
{
    return m_pMainWindow->inputTabWidget();
}
QTabWidget* TavilaSubsystems::outputTabs() const
{
    return m_pMainWindow->outputTabWidget();
}

// Leaves position untouched when no record matches.
InputDialogItem* TavilaSubsystems::inputByDialogID(const QString& dialogID, int* position) const
{
    for (int i = 0; i < m_inputDialogs.size(); ++i)
        if (m_inputDialogs[i]->dialogID == dialogID) {
            if (position)
                *position = i;
            return m_inputDialogs[i];
        }
    return nullptr;
}

OutputDialogItem* TavilaSubsystems::outputRecord(const QString& subsystemID, const QString& dialogName) const
{
    for (OutputDialogItem* record : m_outputDialogs)
        if (record->subsystemID == subsystemID && record->dialogName == dialogName)
            return record;
    return nullptr;
}

// A record may already exist without a widget, created from the layout text. It then receives the
// widget and the name but keeps its place and visibility; an unknown dialog is appended as
// visible.
void TavilaSubsystems::newInputDialog(QString subsystemID, QString dialogName, QString dialogID, QWidget* pWidget)
{
    if (!pWidget)
        return;
    InputDialogItem* record = nullptr;
    for (InputDialogItem* item : m_inputDialogs)
        if (item->subsystemID == subsystemID && item->dialogID == dialogID) {
            record = item;
            break;
        }
    if (record) {
        record->widget = pWidget;
        record->dialogName = dialogName;
        // A hidden dialog gets no tab, only the connection that clears its record on destruction.
        if (!record->visible) {
            connect(pWidget, &QObject::destroyed, this, &TavilaSubsystems::inputDialogDestroyed);
            return;
        }
    } else {
        m_inputDialogs.append(new InputDialogItem{pWidget, subsystemID, dialogID, dialogName, true});
    }
    addDialogTab(inputTabs(), pWidget, dialogName);
    // Applying the kept text again moves the listed dialogs to their places and rebuilds the tabs;
    // dialogs the text does not name follow behind.
    applyInputDialogsLayout(QString(m_inputDialogsLayout));
    m_pMainWindow->updateInputDock(true);
    connect(pWidget, &QObject::destroyed, this, &TavilaSubsystems::inputDialogDestroyed);
}

// Reads entries such as "[S,A,1],[S,B,0]": subsystem, dialog and visibility. With records B, C, A
// this text moves A to place 0 and B to place 1, giving A, B, C; C is not named and keeps its
// flag.
void TavilaSubsystems::applyInputDialogsLayout(QString text)
{
    m_inputDialogsLayout = text;
    QString s = text;
    int n = 0;
    while (!s.isEmpty()) {
        const int open = s.indexOf(QLatin1Char('['));
        // Drops what stands between entries, such as the comma. An entry without a closing bracket
        // ends the reading.
        if (open > 0)
            s.remove(0, open);
        const int close = s.indexOf(QLatin1Char(']'));
        if (close < 0)
            break;
        QString entry = s.left(close);
        s.remove(0, close + 1);
        entry.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
        const QStringList parts = entry.split(QLatin1Char(','));
        // An entry without identifiers names no dialog.
        if (parts.size() < 2)
            continue;
        const QString subsystemID = parts[0].simplified();
        const QString dialogID = parts[1].simplified();
        bool ok = false;
        // Only the number 1 means visible; a missing or unreadable third part means hidden.
        const bool visible = parts.size() > 2 && parts[2].toInt(&ok) == 1 && ok;

        int found = -1;
        for (int i = 0; i < m_inputDialogs.size(); ++i)
            if (m_inputDialogs[i]->subsystemID == subsystemID && m_inputDialogs[i]->dialogID == dialogID) {
                found = i;
                break;
            }
        if (found >= 0) {
            m_inputDialogs[found]->visible = visible;
            // A repeated entry finds the same record again but still raises n. With one record and
            // two entries n reaches 1, so the limit keeps the move inside the list.
            m_inputDialogs.move(found, std::min<int>(n, m_inputDialogs.size() - 1));
        } else {
            // Holds the place and visibility for a dialog not announced yet; rebuildInputTabs
            // skips it while its widget is null.
            m_inputDialogs.insert(std::min<int>(n, m_inputDialogs.size()),
                                  new InputDialogItem{nullptr, subsystemID, dialogID, QString(), visible});
        }
        ++n;
    }
    rebuildInputTabs();
}

void TavilaSubsystems::rebuildInputTabs()
{
    QTabWidget* tabs = inputTabs();
    // The selection is kept by number, not by dialog: if tab 2 was current and two tabs remain,
    // tab 1 becomes current.
    int current = tabs->currentIndex();
    tabs->setEnabled(false);
    while (tabs->count() > 0)
        removeDialogTab(tabs, 0);
    for (InputDialogItem* record : m_inputDialogs)
        if (record->visible && record->widget)
            addDialogTab(tabs, record->widget, record->dialogName);
    tabs->setEnabled(true);
    if (current >= tabs->count())
        current = tabs->count() - 1;
    tabs->setCurrentIndex(current);
    m_pMainWindow->updateInputDock(false);
}

QString TavilaSubsystems::inputDialogsLayoutText() const
{
    QStringList entries;
    // Hidden records and those without a widget are written too, so that their places survive.
    // Identifiers must not contain commas or square brackets, since applyInputDialogsLayout splits
    // on them.
    for (const InputDialogItem* record : m_inputDialogs)
        entries << QStringLiteral("[%1,%2,%3]")
                       .arg(record->subsystemID, record->dialogID,
                            record->visible ? QStringLiteral("1") : QStringLiteral("0"));
    return entries.join(QLatin1Char(','));
}

// The index counts records in m_inputDialogs, not tabs, which leave out hidden dialogs.
void TavilaSubsystems::switchInputDialogVisible(int iInputDialog)
{
    if (iInputDialog < 0 || iInputDialog >= m_inputDialogs.size() || !m_inputDialogs[iInputDialog]->widget)
        return;
    InputDialogItem* record = m_inputDialogs[iInputDialog];
    // The flag changes before the text is built, because applyInputDialogsLayout sets the flags
    // from that text.
    record->visible = !record->visible;
    const bool visible = record->visible;
    const QString text = inputDialogsLayoutText();
    // Without an application or its document the switch still takes effect but is not written.
    if (FrameHost* host = FrameHost::instance(); host && host->application() && host->application()->sfsDoc()) {
        beacon::RWBOperator op(host->application()->sfsDoc(), nullptr);
        op.write(L"/APP/inputdialogslayout", text.toStdWString(), std::nothrow);
    }
    applyInputDialogsLayout(text);
    m_pMainWindow->updateInputDock(visible);
}

void TavilaSubsystems::activateInputDialog(QString subsystemID, QString dialogID, bool bShow)
{
    Q_UNUSED(subsystemID); // dialog identifiers are unique across the subsystems
    InputDialogItem* record = inputByDialogID(dialogID);
    if (!record || !record->widget)
        return;
    if (!record->visible) {
        // This change is not put into m_inputDialogsLayout: a text that lists the dialog as 0
        // hides it again when next applied.
        record->visible = true;
        rebuildInputTabs();
    }
    const int tab = tabOfDialog(inputTabs(), record->widget);
    if (tab >= 0)
        inputTabs()->setCurrentIndex(tab);
    m_pMainWindow->updateInputDock(bShow);
}

void TavilaSubsystems::activateInputDialog(QString subsystemID, QString dialogID)
{
    activateInputDialog(subsystemID, dialogID, true);
}

void TavilaSubsystems::getActiveInputDialog(QString& subsystemID, QString& dialogID)
{
    subsystemID.clear();
    dialogID.clear();
    // Without a current tab the page is null, dialogOfPage returns null and both identifiers stay
    // empty.
    const QWidget* dialog = dialogOfPage(inputTabs()->currentWidget());
    if (!dialog)
        return;
    for (const InputDialogItem* record : m_inputDialogs)
        if (record->widget == dialog) {
            subsystemID = record->subsystemID;
            dialogID = record->dialogID;
            return;
        }
}

void TavilaSubsystems::maximizeInputDialog(QString subsystemID, QString dialogID)
{
    Q_UNUSED(subsystemID);
    int position = -1;
    InputDialogItem* record = inputByDialogID(dialogID, &position);
    if (!record || !record->widget)
        return;
    inputTabs()->hide();
    // The tab goes first: with the flag still set, the next rebuildInputTabs would pull the dialog
    // out of the dock into a page.
    if (record->visible)
        switchInputDialogVisible(position);
    QDockWidget* dock = m_pMainWindow->inputDock();
    record->widget->setParent(dock);
    record->widget->setEnabled(true);
    dock->setWidget(record->widget);
}

void TavilaSubsystems::restoreInputDialog()
{
    QDockWidget* dock = m_pMainWindow->inputDock();
    QWidget* shown = dock->widget();
    for (int i = 0; i < m_inputDialogs.size(); ++i) {
        InputDialogItem* record = m_inputDialogs[i];
        // While the dock shows the tab widget no record matches, so the call does nothing.
        if (!shown || record->widget != shown)
            continue;
        shown->hide();
        shown->setParent(nullptr);
        dock->setWidget(inputTabs());
        inputTabs()->show();
        // maximizeInputDialog left the flag off, so switching turns it on and builds the tab
        // again. The switch also applies the layout, which can move records, so the loop ends
        // here.
        switchInputDialogVisible(i);
        return;
    }
}

void TavilaSubsystems::inputDialogDestroyed(QObject* pDestroyedInputDialog)
{
    forgetDestroyed(m_inputDialogs, inputTabs(), pDestroyedInputDialog);
    m_pMainWindow->updateInputDock(false);
}

void TavilaSubsystems::newOutputDialog(QString subsystemID, QString dialogName, int groupID, QWidget* pWidget)
{
    if (!pWidget)
        return;
    insertOutputTab(subsystemID, dialogName, groupID, pWidget);
    connect(pWidget, &QObject::destroyed, this, &TavilaSubsystems::outputDialogDestroyed);
    auto* record = new OutputDialogItem{pWidget, subsystemID, dialogName, groupID, true};
    // Hidden records count here, so that a dialog keeps its place while it has no tab.
    const int place = outputPlace(m_outputDialogs, subsystemID, groupID, [](const OutputDialogItem*) { return true; });
    if (place < 0)
        m_outputDialogs.append(record);
    else
        m_outputDialogs.insert(place, record);
}

void TavilaSubsystems::insertOutputTab(const QString& subsystemID, const QString& dialogName, int groupID,
                                       QWidget* widget)
{
    QTabWidget* tabs = outputTabs();
    int p = tabs->count();
    const int place = outputPlace(m_outputDialogs, subsystemID, groupID,
                                  [](const OutputDialogItem* record) { return record->visible; });
    if (place >= 0) {
        // Places among the records are not tab indexes: with A1 hidden and A3 visible, a new A2
        // gets place 1 but tab 0. The tab is therefore found through the widget.
        const int tab = tabOfDialog(tabs, m_outputDialogs[place]->widget);
        if (tab >= 0)
            p = tab;
    }
    p = addDialogTab(tabs, widget, dialogName, p);
    widget->show();
    m_pMainWindow->updateOutputDock();
    tabs->setCurrentIndex(p);
}

void TavilaSubsystems::activateFirstOutputDialog()
{
    if (outputTabs()->count() > 0)
        outputTabs()->setCurrentIndex(0);
}

bool TavilaSubsystems::activateOutputDialog(QString subsystemID, QString dialogName)
{
    Q_UNUSED(subsystemID); // the tab text alone names the dialog
    QTabWidget* tabs = outputTabs();
    // The first tab with this text wins if two subsystems use the same name.
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == dialogName) {
            tabs->setCurrentIndex(i);
            m_pMainWindow->updateOutputDock();
            return true;
        }
    return false;
}

void TavilaSubsystems::showOutputDialog(QString subsystemID, QString dialogName)
{
    if (activateOutputDialog(subsystemID, dialogName))
        return;
    if (OutputDialogItem* record = outputRecord(subsystemID, dialogName)) {
        record->visible = true;
        // Its own record is already in the list but does not stop the search in outputPlace, which
        // needs a higher groupID or another subsystem.
        insertOutputTab(subsystemID, dialogName, record->groupID, record->widget);
    }
}

void TavilaSubsystems::hideOutputDialog(QString subsystemID, QString dialogName)
{
    OutputDialogItem* record = outputRecord(subsystemID, dialogName);
    if (!record)
        return;
    record->visible = false;
    const int tab = tabOfDialog(outputTabs(), record->widget);
    // The dialog is taken out of its page alive, and the record keeps the pointer for
    // showOutputDialog.
    if (tab >= 0)
        removeDialogTab(outputTabs(), tab);
    m_pMainWindow->updateOutputDock();
}

void TavilaSubsystems::outputDialogDestroyed(QObject* pDestroyedOutputDialog)
{
    forgetDestroyed(m_outputDialogs, outputTabs(), pDestroyedOutputDialog);
    m_pMainWindow->updateOutputDock();
}

} // namespace tavila
