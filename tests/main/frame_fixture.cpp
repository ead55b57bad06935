/*
 * Stands up a main window for tests without the rest of the program: icons, a circuit document and
 * a settings document are written into a temporary folder, loaded from there and handed to the
 * application object and the action holder. The window and its subsystems are then built on top,
 * with the fixture itself registered as the frame host they can ask. Teardown goes the other way
 * round. The host, the message answerer and the list of boxes are static state, so two fixtures
 * must not be alive at once.
 */
#include "tests/main/frame_fixture.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>

namespace orbisk::test {

namespace {

// Actions come first, then the lists that name them by id; tavilaFrameMenu ties the four top menus
// together through sublists. "&amp;" is XML for "&", which Qt takes as the mnemonic mark, so
// "&amp;File" is read as "&File". ROUTE is defined but stands in no list.
const char* const kCircuits = R"(<cir><user_interface>
  <action_group><name>Map</name>
    <action_define><id>OPEN</id><name>&amp;Open map</name><enabled>TRUE</enabled><pixmap>open.png</pixmap></action_define>
    <action_define><id>PRINT</id><name>&amp;Print</name><enabled>TRUE</enabled><pixmap>print.png</pixmap></action_define>
    <action_define><id>ZOOM_IN</id><name>Zoom &amp;in</name><enabled>TRUE</enabled><pixmap>zoom.png</pixmap></action_define>
    <action_define><id>LAYOUTS</id><name>Layouts...</name><enabled>TRUE</enabled></action_define>
    <action_define><id>MARK_ADD</id><name>Add mark</name><enabled>TRUE</enabled></action_define>
    <action_define><id>CASCADE</id><name>Cascade</name><enabled>TRUE</enabled></action_define>
  </action_group>
  <action_group><name>Tracking</name>
    <action_define><id>VEHICLES</id><name>&amp;Vehicles</name><enabled>TRUE</enabled><pixmap>vehicles.png</pixmap></action_define>
    <action_define><id>ROUTE</id><name>Route</name><enabled>TRUE</enabled><pixmap>route.png</pixmap></action_define>
  </action_group>
  <action_list><id>positionMarksMenu</id><name>Position marks</name><action_id>MARK_ADD</action_id><action_id>SEPARATOR</action_id></action_list>
  <action_list><id>fileMenu</id><name>&amp;File</name><action_id>OPEN</action_id><action_id>PRINT</action_id><action_sublist>positionMarksMenu</action_sublist></action_list>
  <action_list><id>showHideMenu</id><name>Show/hide</name><action_id>CASCADE</action_id></action_list>
  <action_list><id>layoutsMenu</id><name>Layouts</name><action_id>LAYOUTS</action_id><action_id>SEPARATOR</action_id></action_list>
  <action_list><id>viewMenu</id><name>&amp;View</name><action_id>ZOOM_IN</action_id><action_sublist>showHideMenu</action_sublist><action_sublist>layoutsMenu</action_sublist></action_list>
  <action_list><id>windowMenu</id><name>&amp;Window</name><action_id>CASCADE</action_id><action_id>SEPARATOR</action_id></action_list>
  <action_list><id>trackingMenu</id><name>&amp;Tracking</name><action_id>VEHICLES</action_id></action_list>
  <action_list><id>tavilaFrameMenu</id><action_sublist>fileMenu</action_sublist><action_sublist>viewMenu</action_sublist><action_sublist>windowMenu</action_sublist><action_sublist>trackingMenu</action_sublist></action_list>
</user_interface></cir>)";

void writeIcon(const std::filesystem::path& path, QColor colour)
{
    // A new QImage has uninitialised pixels, so it is filled before anything is drawn on it.
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(colour.darker());
    painter.drawEllipse(2, 2, 12, 12);
    // Painting ends before the image is written out.
    painter.end();
    image.save(QString::fromStdString(path.string()));
}

} // namespace

// A fragment without an XML declaration, because the constructor wraps it in "<settings><APP>".
// toolbar2 also names NO_SUCH, an id that kCircuits does not define, so a layout with an unknown
// action is part of the default case.
const char* const kDefaultLayout = R"(
  <layout><id>_default_layout</id><fileName>default.dat</fileName><menu_visible>1</menu_visible>
    <dockLayout><id>mainToolbar</id><name>Main</name><action_id>OPEN</action_id><action_id>SEPARATOR</action_id><action_id>PRINT</action_id></dockLayout>
    <dockLayout><id>toolbar2</id><name>Zoom</name><action_id>ZOOM_IN</action_id><action_id>NO_SUCH</action_id></dockLayout>
    <dockLayout><id>toolbar7</id><name>Fleet</name><action_id>VEHICLES</action_id></dockLayout>
  </layout>)";

QStringList FrameFixture::s_boxes;

// The environment variables are set from m_dir in the initialiser list, which works because m_dir
// is declared before them. With setup false the window exists but setupFrame() has not run, and
// the test can call it itself.
FrameFixture::FrameFixture(const std::string& app, bool setup)
    : m_dataHome("XDG_DATA_HOME", (m_dir / "data").string()),
      m_registry("ORBISK_REGISTRY", (m_dir / "registry.ini").string())
{
    // The list is static and still holds the boxes of the previous test.
    s_boxes.clear();
    bss::AnApplication::setMessageAnswerer(&FrameFixture::answerBox);
    std::filesystem::create_directories(m_dir / "images");
    const std::pair<const char*, QColor> icons[] = {{"open.png", Qt::darkGreen},
                                                    {"print.png", Qt::darkBlue},
                                                    {"zoom.png", Qt::darkCyan},
                                                    {"vehicles.png", Qt::darkRed},
                                                    {"route.png", Qt::darkYellow}};
    for (const auto& [name, colour] : icons)
        writeIcon(m_dir / "images" / name, colour);

    writeFile(m_dir / "tavila.cir", std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n") + kCircuits);
    writeFile(m_dir / "settings.xml",
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<settings><APP>" + app + "</APP></settings>");
    m_circuits.init(wide(m_dir / "tavila.cir").c_str());
    m_settings.init(wide(m_dir / "settings.xml").c_str());
    m_application.setDocuments(&m_settings, &m_circuits);
    // Actions are read before the lists, which refer to them by id. The icons are already on disk,
    // and the folder is passed with a trailing separator.
    m_holder.readActions(&m_circuits, &m_actionParent,
                         QString::fromStdString((m_dir / "images").string()) + QDir::separator());
    m_holder.readActionLists(&m_circuits);

    // The host is registered before the window is built, so that code run during its construction
    // can already find it.
    tavila::FrameHost::setInstance(this);
    m_window = std::make_unique<tavila::TavilaMainWindow>();
    m_subsystems = std::make_unique<tavila::TavilaSubsystems>(m_window.get());
    if (setup)
        m_window->setupFrame();
}

FrameFixture::~FrameFixture()
{
    // Pages of destroyed dialogs go on the event loop, which tests do not run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Reset by hand rather than left to the member destructors, which run after this body, when
    // the host would already be gone. The subsystems go first because they were given a plain
    // pointer to the window.
    m_subsystems.reset();
    m_window.reset();
    tavila::FrameHost::setInstance(nullptr);
    bss::AnApplication::setMessageAnswerer(nullptr);
}

std::wstring FrameFixture::atlasItem(const std::wstring& key)
{
    // The result is just a path in the temporary folder; the fixture itself creates neither the
    // "atlas" folder nor the file.
    if (key == L"sfs_settings")
        return wide(m_dir / "atlas" / "sfs_settings.xml");
    if (key == L"default_layout_dat")
        return wide(m_dir / "atlas" / "default_layout.dat");
    // An unknown key gives an empty string.
    return std::wstring();
}

std::string FrameFixture::settingsText()
{
    // Saved under another name, so the settings.xml that was loaded stays as it was; a later call
    // overwrites the earlier copy.
    const auto path = m_dir / "saved.xml";
    m_settings.save(wide(path).c_str());
    return readFile(path);
}

int FrameFixture::answerBox(QMessageBox& box)
{
    // A box titled "Save" with the text "Done" is noted as "Save: Done".
    s_boxes << box.windowTitle() + ": " + box.text();
    return QMessageBox::Ok;
}

void FrameFixture::screenshot(QWidget& widget, const QString& name)
{
    QDir().mkpath(QStringLiteral(ORBISK_SCREENSHOT_DIR));
    widget.grab().save(QStringLiteral(ORBISK_SCREENSHOT_DIR "/%1.png").arg(name));
}

// The marks are added in a fixed order, so a disabled, checked submenu "Marks" reads "~Marks>*".
// Mnemonic signs stay in the text, as in "&Print", and a menu without actions gives an empty
// string.
QString menuEntries(const QWidget& menu)
{
    QStringList entries;
    for (const QAction* action : menu.actions()) {
        QString entry = action->isSeparator() ? QStringLiteral("-") : action->text();
        if (action->menu())
            entry += QLatin1Char('>');
        if (action->isChecked())
            entry += QLatin1Char('*');
        if (!action->isEnabled())
            entry.prepend(QLatin1Char('~'));
        entries << entry;
    }
    return entries.join(QLatin1String(" | "));
}

} // namespace orbisk::test
