// The application object: what it holds, the services it offers the main window as its host,
// and the Qt application object that owns it.

#include "main/tavila_application.h"

#include "atlas/atlas_tree.h"
#include "beacon/doc.h"
#include "main/program_report.h"
#include "main/tcp_server.h"

#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTranslator>

#include <utility>

// The program's pictures live in a static library: registered by hand, as nothing else links them.
static void initProgramResources()
{
    Q_INIT_RESOURCE(program);
}

namespace tavila {

namespace {

TavilaApplication* g_application = nullptr;

} // namespace

TavilaApplication::TavilaApplication(int& argc, char** argv) : bss::AnApplication(argc, argv)
{
    initProgramResources();
    g_application = this;
}

TavilaApplication::~TavilaApplication()
{
    delete m_pTcpServer.data();
    // Circuits left by a start-up that failed go before the objects they are wired to.
    deleteApplicationCircuits();
    delete m_pSfsDoc;
    m_pSfsDoc = nullptr;
    delete m_pCirDoc;
    m_pCirDoc = nullptr;
    delete m_pTranslator.data();
    delete m_pSubsystems.data();
    delete m_pMainWindow.data();
    delete dynamic_cast<AtlasTree*>(m_pAtlas);
    m_pAtlas = nullptr;
    if (FrameHost::instance() == this)
        FrameHost::setInstance(nullptr);
    if (g_application == this)
        g_application = nullptr;
}

TavilaApplication* TavilaApplication::instance()
{
    return g_application;
}

std::wstring TavilaApplication::atlasItem(const std::wstring& key)
{
    return m_pAtlas ? m_pAtlas->item(key) : std::wstring();
}

void TavilaApplication::populateActionList(const QString& name, QStringList& names)
{
    m_actions.populateActionList(name, names);
}

void TavilaApplication::populateActionList(const QString& name, QWidget* target)
{
    m_actions.populateActionList(name, target);
}

void TavilaApplication::activateDefaultAction(const QString& name)
{
    m_actions.activateDefaultAction(name);
}

void TavilaApplication::showStatusBarMessage(const QString& message, const QString& section, int timeout) const
{
    if (m_pMainWindow)
        m_pMainWindow->showStatusBarMessage(message, section, timeout);
}

TCPServer* TavilaApplication::tcpServer() const
{
    return m_pTcpServer;
}

// The Qt application object

TavilaApplicationQt::TavilaApplicationQt(int& argc, char** argv)
    : QApplication(argc, argv), m_pApplication(new TavilaApplication(argc, argv))
{
    setBoxesAvailable(true);
}

TavilaApplicationQt::~TavilaApplicationQt()
{
    delete m_pApplication;
    setBoxesAvailable(false);
}

bool SpaceForwarding::forwards(const QObject* receiver, const QKeyEvent& key, const QWidget* map)
{
    if (key.key() != Qt::Key_Space || key.isAutoRepeat() || !map)
        return false;
    // Qt hands a key to the window first and then to the focus widget: forwarding at the widget
    // alone gives the map a single press.
    const auto* widget = qobject_cast<const QWidget*>(receiver);
    if (!widget)
        return false;
    if (key.type() == QEvent::KeyRelease)
        return std::exchange(m_pressForwarded, false);
    // In the map the key reaches it by itself; where text is typed (an editor, an item view on an
    // editable item, whose first key starts the editor) a space is text.
    m_pressForwarded = widget != map && !map->isAncestorOf(widget) && !widget->testAttribute(Qt::WA_InputMethodEnabled);
    return m_pressForwarded;
}

bool TavilaApplicationQt::notify(QObject* receiver, QEvent* event)
{
    if (m_pApplication && m_pApplication->map() &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const TavilaMainWindow* window = m_pApplication->tavilaMainWindow();
        const QMdiSubWindow* active = window ? window->workspace()->activeSubWindow() : nullptr;
        QWidget* mapWidget = active ? active->widget() : nullptr;
        if (m_space.forwards(receiver, *key, mapWidget)) {
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), false, key->count());
            QApplication::notify(mapWidget, &copy);
        }
    }
    return QApplication::notify(receiver, event);
}

} // namespace tavila
