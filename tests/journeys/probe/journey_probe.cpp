// What a person sees on the program's screen, told to the journeys that drive it.
//
// A Qt generic plug-in that the journeys load into the program through QT_QPA_GENERIC_PLUGINS; it
// listens on the local socket named by ORBISK_JOURNEY_PROBE and answers each connection that sends
// "tree" with the visible widgets as JSON: class chain, object name, the text a person reads,
// place on the screen, enabled, checked, focus; the tabs of tab bars, the entries of menus and
// menu bars, and the rows of item views with their places. It only looks: a journey acts through
// the keyboard and the mouse of the display (xdotool), never through the program's objects.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QGenericPlugin>
#include <QGroupBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextBrowser>
#include <QTreeView>

namespace {

// Limits the rows told per view, nested ones included, since the recursion in addRows fills one
// shared array.
constexpr int kMostRows = 400;
// Characters told of a text view; longer text is cut at its end, which keeps the answer small.
constexpr int kMostText = 20000;

QJsonArray rectangle(const QRect& r)
{
    return QJsonArray{r.x(), r.y(), r.width(), r.height()};
}

// "&&" is parked as a control character while single ampersands go, then comes back as one: "Save
// && &Close" becomes "Save \x01 &Close", then "Save \x01 Close", then "Save & Close". Removing
// ampersands first would lose both kinds.
QString plain(QString text)
{
    // A mnemonic's ampersand is no part of what a person reads; "&&" is one.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// Menus and menu bars compute an action's place through different classes, so the caller passes
// that in as a function. It must answer in the owner's own coordinates, which are mapped to the
// screen here.
QJsonArray actions(const QWidget* owner, const QList<QAction*>& list, const std::function<QRect(QAction*)>& place)
{
    QJsonArray entries;
    for (QAction* action : list) {
        if (!action->isVisible())
            continue;
        const QRect local = place(action);
        QJsonObject entry{{QStringLiteral("text"), plain(action->text())},
                          {QStringLiteral("name"), action->objectName()},
                          {QStringLiteral("rect"), rectangle(QRect(owner->mapToGlobal(local.topLeft()), local.size()))},
                          {QStringLiteral("enabled"), action->isEnabled()},
                          {QStringLiteral("separator"), action->isSeparator()},
                          {QStringLiteral("submenu"), action->menu() != nullptr},
                          {QStringLiteral("shortcut"), action->shortcut().toString()}};
        // The key is left out for an action that cannot be checked, so that the reader can tell
        // "unchecked" from "has no such state".
        if (action->isCheckable())
            entry.insert(QStringLiteral("checked"), action->isChecked());
        entries.append(entry);
    }
    return entries;
}

// Appends the rows under the parent in the order they read from top to bottom, each followed by
// its open children. The flat list keeps the nesting only as a depth.
void addRows(const QAbstractItemView* view, const QModelIndex& parent, QJsonArray& rows)
{
    const QAbstractItemModel* model = view->model();
    const auto* tree = qobject_cast<const QTreeView*>(view);
    const QRect shown = view->viewport()->rect();
    // The size is tested here as well as in the nested calls, so a large branch that fills the
    // array also ends the loops above it.
    for (int row = 0; row < model->rowCount(parent) && rows.size() < kMostRows; ++row) {
        const QModelIndex first = model->index(row, 0, parent);
        QJsonArray texts;
        for (int column = 0; column < model->columnCount(parent); ++column)
            texts.append(model->data(model->index(row, column, parent), Qt::DisplayRole).toString());
        // visualRect answers in viewport coordinates, not the view's; mapping through the view
        // itself would be off by its frame and headers.
        const QRect place = view->visualRect(first);
        QJsonArray cells;
        for (int column = 0; column < model->columnCount(parent); ++column) {
            const QRect cell = view->visualRect(model->index(row, column, parent));
            cells.append(rectangle(QRect(view->viewport()->mapToGlobal(cell.topLeft()), cell.size())));
        }
        // Rows scrolled out of sight are told too, with "shown" false, so a journey can know of a
        // row that it cannot click yet. The row's own place and its selection are those of its
        // first column.
        rows.append(QJsonObject{
            {QStringLiteral("texts"), texts},
            {QStringLiteral("rect"), rectangle(QRect(view->viewport()->mapToGlobal(place.topLeft()), place.size()))},
            {QStringLiteral("cells"), cells},
            {QStringLiteral("shown"), place.isValid() && shown.intersects(place)},
            {QStringLiteral("selected"),
             view->selectionModel() && view->selectionModel()->isSelected(first)},
            {QStringLiteral("current"), view->currentIndex() == first},
            {QStringLiteral("depth"), [&] {
                 // Counts the valid parents above the row: a row under the invalid root index has
                 // depth 0, its child 1, its grandchild 2.
                 int depth = 0;
                 for (QModelIndex up = parent; up.isValid(); up = up.parent())
                     ++depth;
                 return depth;
             }()}});
        // Collapsed branches are left out because a person does not see them. Views that are not
        // trees list only the rows directly under their root.
        if (tree && tree->isExpanded(first))
            addRows(view, first, rows);
    }
}

// The text a person reads on the widget, and what else its kind shows.
void describe(const QWidget* widget, QJsonObject& node)
{
    QString text;
    // The first cast that fits decides which text is told, so a derived class must be tested
    // before its base.
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        text = plain(button->text());
        if (button->isCheckable())
            node.insert(QStringLiteral("checked"), button->isChecked());
    } else if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        text = label->text();
    } else if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
        text = edit->text();
        node.insert(QStringLiteral("placeholder"), edit->placeholderText());
    } else if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        text = combo->currentText();
        QJsonArray items;
        for (int i = 0; i < combo->count(); ++i)
            items.append(combo->itemText(i));
        // The choices go under "entries", while menus use "actions"; the reader puts them into
        // different fields.
        node.insert(QStringLiteral("entries"), items);
    } else if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget)) {
        text = spin->text();
    } else if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
        text = plain(group->title());
        if (group->isCheckable())
            node.insert(QStringLiteral("checked"), group->isChecked());
    } else if (const auto* browser = qobject_cast<const QTextBrowser*>(widget)) {
        // QTextBrowser derives from QTextEdit: were the order turned round, its source would not
        // be told.
        text = browser->toPlainText().left(kMostText);
        node.insert(QStringLiteral("source"), browser->source().toString());
    } else if (const auto* textEdit = qobject_cast<const QTextEdit*>(widget)) {
        text = textEdit->toPlainText().left(kMostText);
    } else if (const auto* plainEdit = qobject_cast<const QPlainTextEdit*>(widget)) {
        text = plainEdit->toPlainText().left(kMostText);
    } else if (const auto* box = qobject_cast<const QMessageBox*>(widget)) {
        text = box->text();
    }
    // The key is missing when there is nothing to read, which the reader takes as an empty string.
    if (!text.isEmpty())
        node.insert(QStringLiteral("text"), text);

    if (const auto* tabs = qobject_cast<const QTabBar*>(widget)) {
        QJsonArray list;
        for (int i = 0; i < tabs->count(); ++i) {
            const QRect r = tabs->tabRect(i);
            list.append(QJsonObject{{QStringLiteral("text"), plain(tabs->tabText(i))},
                                    {QStringLiteral("rect"), rectangle(QRect(tabs->mapToGlobal(r.topLeft()), r.size()))},
                                    {QStringLiteral("current"), tabs->currentIndex() == i},
                                    {QStringLiteral("enabled"), tabs->isTabEnabled(i)}});
        }
        node.insert(QStringLiteral("tabs"), list);
    } else if (const auto* menu = qobject_cast<const QMenu*>(widget)) {
        node.insert(QStringLiteral("actions"),
                    actions(widget, menu->actions(), [menu](QAction* a) { return menu->actionGeometry(a); }));
        // QMenu matches none of the casts above, so its title is set here and overwrites nothing.
        node.insert(QStringLiteral("text"), plain(menu->title()));
    } else if (const auto* bar = qobject_cast<const QMenuBar*>(widget)) {
        node.insert(QStringLiteral("actions"),
                    actions(widget, bar->actions(), [bar](QAction* a) { return bar->actionGeometry(a); }));
    } else if (const auto* view = qobject_cast<const QAbstractItemView*>(widget);
               view && view->model() && !qobject_cast<const QHeaderView*>(widget)) {
        // A QHeaderView is an item view too, but is kept out of this branch; its captions are told
        // as the headers of the view it belongs to.
        QJsonArray rows;
        // Starting from the view's root index rather than the model's top matters for views that
        // show only a branch of their model.
        addRows(view, view->rootIndex(), rows);
        node.insert(QStringLiteral("rows"), rows);
        QJsonArray headers;
        for (int column = 0; column < view->model()->columnCount(view->rootIndex()); ++column)
            headers.append(view->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
        node.insert(QStringLiteral("headers"), headers);
    }
}

// Adds the widget and then its visible descendants, depth first. A node's position in the array is
// its identity, to which its children's "parent" refers; -1 marks a window that starts a tree.
// Nodes must therefore not be reordered or dropped after this.
void addWidget(const QWidget* widget, int parent, int window, QJsonArray& nodes)
{
    // Leaving here skips the descendants as well: a child inside a hidden parent is not visible
    // either.
    if (!widget->isVisible())
        return;
    QJsonArray classes;
    // The whole chain up to QWidget is told, so a journey can ask for a base class such as
    // QAbstractButton and find the program's own subclasses.
    for (const QMetaObject* meta = widget->metaObject(); meta; meta = meta->superClass()) {
        classes.append(QString::fromLatin1(meta->className()));
        if (meta == &QWidget::staticMetaObject)
            break;
    }
    QJsonObject node{{QStringLiteral("classes"), classes},
                     {QStringLiteral("name"), widget->objectName()},
                     {QStringLiteral("rect"), rectangle(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()))},
                     {QStringLiteral("enabled"), widget->isEnabled()},
                     {QStringLiteral("focus"), widget->hasFocus()},
                     {QStringLiteral("parent"), parent},
                     {QStringLiteral("window"), window}};
    if (!widget->toolTip().isEmpty())
        node.insert(QStringLiteral("tooltip"), widget->toolTip());
    if (widget->isWindow() || qobject_cast<const QDockWidget*>(widget) || qobject_cast<const QMdiSubWindow*>(widget))
        node.insert(QStringLiteral("title"), widget->windowTitle());
    // "winId" is told for windows alone, and the reader uses its presence to recognise one; adding
    // it to other widgets would turn them into windows there.
    if (widget->isWindow()) {
        node.insert(QStringLiteral("active"), widget->isActiveWindow());
        node.insert(QStringLiteral("modal"), widget->isModal());
        node.insert(QStringLiteral("winId"), QString::number(widget->internalWinId()));
        node.insert(QStringLiteral("frame"), rectangle(widget->frameGeometry()));
    }
    describe(widget, node);
    // Taken before the append, so it is the place that this node is about to get.
    const int index = int(nodes.size());
    nodes.append(node);
    // Child windows such as dialogs are passed over because topLevelWidgets() lists them itself;
    // following them here would tell them twice. The first level below a window passes on that
    // window's index, and deeper levels keep it.
    for (const QObject* child : widget->children())
        if (const auto* w = qobject_cast<const QWidget*>(child); w && !w->isWindow())
            addWidget(w, index, window < 0 ? index : window, nodes);
}

// Walks the live widgets, so it must run in the thread of the user interface; Probe calls it from
// its socket's signal there. Focus, popup and modal widget are told by object name, empty when
// there is none.
QByteArray tree()
{
    QJsonArray nodes;
    for (const QWidget* top : QApplication::topLevelWidgets())
        addWidget(top, -1, -1, nodes);
    const auto name = [](const QWidget* w) { return w ? w->objectName() : QString(); };
    const QJsonObject answer{{QStringLiteral("nodes"), nodes},
                             {QStringLiteral("focus"), name(QApplication::focusWidget())},
                             {QStringLiteral("activeWindow"),
                              QApplication::activeWindow() ? QApplication::activeWindow()->windowTitle() : QString()},
                             {QStringLiteral("popup"), name(QApplication::activePopupWidget())},
                             {QStringLiteral("modal"), name(QApplication::activeModalWidget())}};
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

// Serves one request per connection: a line comes in, one JSON document goes out, and closing the
// connection marks its end.
class Probe : public QObject {
public:
    explicit Probe(const QString& path)
    {
        // A socket file left by a run that ended abruptly would make listen() fail on Unix, so it
        // is removed first.
        QLocalServer::removeServer(path);
        connect(&m_server, &QLocalServer::newConnection, this, &Probe::serve);
        if (!m_server.listen(path))
            qWarning("journey probe: cannot listen on %s", qPrintable(path));
    }

private:
    void serve()
    {
        // One newConnection signal can stand for several waiting connections, hence the loop.
        while (QLocalSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // The socket is also the context of the connection, so the handler goes with it and
            // cannot run on a deleted socket.
            connect(socket, &QLocalSocket::readyRead, socket, [socket] {
                // A request may arrive in parts; without a full line nothing is consumed, and the
                // next readyRead tries again.
                if (!socket->canReadLine())
                    return;
                const QByteArray request = socket->readLine().trimmed();
                socket->write(request == "tree" ? tree() : QByteArray("{}"));
                // Qt sends what is still waiting to be written before it closes, so a large tree
                // is not cut short here.
                socket->disconnectFromServer();
            });
        }
    }

    QLocalServer m_server;
};

class ProbePlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "journey_probe.json")
public:
    QObject* create(const QString&, const QString&) override
    {
        // Without the variable no probe is made and the program runs as usual, even with the
        // plug-in loaded.
        const QString path = qEnvironmentVariable("ORBISK_JOURNEY_PROBE");
        return path.isEmpty() ? nullptr : new Probe(path);
    }
};

} // namespace

#include "journey_probe.moc"
