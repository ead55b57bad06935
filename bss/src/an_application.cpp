#include "bss/an_application.h"

#include "app/circuit.h"
#include "beacon/r_operator.h"
#include "common/exception.h"
#include "common/unit_convertor.h"
#include "sound/sounds_player.h"

#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSplashScreen>

#include <algorithm>
#include <new>

namespace bss {

QSplashScreen* AnApplication::m_pSplashScreen = nullptr;

namespace {

AnApplication::MessageAnswerer g_answerer = nullptr;
QPointer<QWidget> g_mainWindow;

// Adds the buttons of the helpers' codes: a StandardButton each, possibly marked default or escape.
void addButtons(QMessageBox& box, std::initializer_list<int> codes)
{
    for (const int code : codes) {
        const int standard = code & QMessageBox::ButtonMask;
        if (standard == QMessageBox::NoButton)
            continue;
        QPushButton* button = box.addButton(QMessageBox::StandardButton(standard));
        if (code & QMessageBox::Default)
            box.setDefaultButton(button);
        if (code & QMessageBox::Escape)
            box.setEscapeButton(button);
    }
}

// The box as the helpers show it: the splash screen out of its way, or the answerer in place of a person.
int answer(QMessageBox& box)
{
    AnApplication::hideSplashScreen();
    const int result = g_answerer ? g_answerer(box) : box.exec();
    AnApplication::showSplashScreen();
    return result;
}

int boxWithButtons(QMessageBox::Icon icon, const QString& caption, const QString& text, int b0, int b1, int b2)
{
    QMessageBox box(icon, caption, text, QMessageBox::NoButton);
    addButtons(box, {b0, b1, b2});
    return answer(box);
}

} // namespace

AnApplication::AnApplication(int&, char**)
    : m_pUnits(std::make_unique<velm::UnitConvertor>()), m_soundsPlayer(std::make_unique<sound::SoundsPlayer>())
{
}

AnApplication::~AnApplication()
{
    // Later circuits may be wired to subsystems of earlier ones: they go first.
    // Entries that name no living circuit were deleted by their owner already.
    const QList<app::Circuit*> alive = app::Circuit::circuits();
    for (auto it = alive.crbegin(); it != alive.crend(); ++it) {
        if (std::find(m_wires.cbegin(), m_wires.cend(), *it) != m_wires.cend())
            delete *it;
    }
    m_wires.clear();
}

void AnApplication::initUnitsConvertor(int unitSystem)
{
    m_pUnits->init(velm::UnitConvertor::UnitSystem(unitSystem));
    emit unitsSystemChanged();
}

bool AnApplication::shouldSaveUserData() const
{
    if (velm::g_exceptionHandler.wasException())
        return false;
    const beacon::ROperator settings(m_pSfsDoc, L"/APP");
    return settings.read(L"saveuserdataonexit", 0, std::nothrow) != 0;
}

void AnApplication::showStatusBarMessage(const QString&, const QString&, int) const {}

QString AnApplication::languageAbb() const
{
    const beacon::ROperator settings(m_pSfsDoc, L"/APP");
    QString language = QString::fromStdWString(settings.read(L"language", std::nothrow));
    if (language.isEmpty())
        language = QStringLiteral("locale_default");
    if (language == QLatin1String("locale_default"))
        return QLocale::system().name().left(2).toLower();
    return language;
}

void AnApplication::quit()
{
    quiting();
    QCoreApplication::quit();
}

void AnApplication::quiting() {}

int AnApplication::messageInformation(const QString& caption, const QString& text, int b0, int b1, int b2)
{
    return boxWithButtons(QMessageBox::Information, caption, text, b0, b1, b2);
}

int AnApplication::messageQuestion(const QString& caption, const QString& text, int b0, int b1, int b2)
{
    return boxWithButtons(QMessageBox::Question, caption, text, b0, b1, b2);
}

int AnApplication::messageWarning(const QString& caption, const QString& text, int b0, int b1, int b2)
{
    return boxWithButtons(QMessageBox::Warning, caption, text, b0, b1, b2);
}

int AnApplication::messageCritical(const QString& caption, const QString& text, int b0, int b1, int b2)
{
    return boxWithButtons(QMessageBox::Critical, caption, text, b0, b1, b2);
}

void AnApplication::messageAbout(const QString& caption, const QString& text)
{
    if (g_answerer) {
        QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok);
        answer(box);
        return;
    }
    hideSplashScreen();
    QMessageBox::about(nullptr, caption, text);
    showSplashScreen();
}

void AnApplication::messageAboutQt(const QString& caption)
{
    if (g_answerer) {
        QMessageBox box(QMessageBox::NoIcon, caption, QString(), QMessageBox::Ok);
        answer(box);
        return;
    }
    hideSplashScreen();
    QMessageBox::aboutQt(nullptr, caption);
    showSplashScreen();
}

void AnApplication::setMessageAnswerer(MessageAnswerer answerer)
{
    g_answerer = answerer;
}

void AnApplication::showSplashScreen()
{
    if (m_pSplashScreen)
        m_pSplashScreen->show();
}

void AnApplication::hideSplashScreen()
{
    if (m_pSplashScreen)
        m_pSplashScreen->hide();
}

QWidget* AnApplication::mainWindow()
{
    if (g_mainWindow)
        return g_mainWindow;
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget* widget : widgets) {
        if (widget->inherits("QMainWindow")) {
            g_mainWindow = widget;
            return widget;
        }
    }
    return nullptr;
}

} // namespace bss
