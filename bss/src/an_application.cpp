#include "bss/an_application.h"

#include "atlas/atlas_categoriser.h"
#include "atlas/atlas_composer.h"
#include "atlas/atlas_setter.h"
#include "beacon/r_operator.h"
#include "bss/circuit.h"
#include "bss/user_objects_actions.h"
#include "common/exception.h"
#include "common/unit_convertor.h"
#include "kanagom/tube.h"
#include "kanagom/whole_serialise.h"
#include "sound/sounds_player.h"
#include "tie_base/base.h"
#include "tie_deps/dbs_config.h"
#include "tie_deps/relation_loader.h"
#include "tie_driver/ttr/driver_ttr.h"

#include <QApplication>
#include <QFileDialog>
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
AnApplication::FileNameAnswerer g_fileNameAnswerer = nullptr;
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
{
    m_pUnits = std::make_unique<velm::UnitConvertor>();
    m_pDbsConfig = std::make_unique<tie_deps::DbsConfig>();
    m_pTube = std::make_unique<kanagom::tube>();
    m_pWholeSerialise = std::make_unique<kanagom::wholeSerialise>();
    m_pTube->registerEffector(m_pWholeSerialise.get());
    m_pUserObjectsActions = std::make_unique<UserObjectsActions>(*this);
    m_soundsPlayer = std::make_unique<sound::SoundsPlayer>();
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

    // The owner normally freed the database already; a database left over still goes with its
    // driver unregistered first.
    try {
        freeTieBase();
        deleteOldTieBase();
    } catch (velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }

    m_soundsPlayer.reset();
    m_pUserObjectsActions.reset();
    m_pTube->releaseEffector(m_pWholeSerialise.get());
    m_pWholeSerialise.reset();
    m_pTube.reset();
    m_pDbsConfig.reset();
    m_pUnits.reset();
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

namespace {

// Each part only when present: the driver leaves the database first, then the loader unloads
// its code tables from it, then the database goes.
void freeDatabase(std::unique_ptr<tie::base>& db, std::unique_ptr<tie_engine::driverTtr>& driver,
                  std::unique_ptr<tie_deps::RelationLoader>& loader)
{
    if (driver) {
        if (db)
            db->unRegisterDriver(driver.get());
        driver.reset();
    }
    loader.reset();
    db.reset();
}

} // namespace

void AnApplication::initTieBase()
{
    freeTieBase();
    buildTieBase();
}

void AnApplication::buildTieBase()
{
    if (m_pAtlas == nullptr)
        VELM_THROW(velm::exception("AnApplication::initTieBase no atlas to open the database over"));
    m_pBase = std::make_unique<tie::base>();
    m_pRelationLoader = std::make_unique<tie_deps::RelationLoader>(*m_pDbsConfig, *m_pBase);
    m_pDriver = std::make_unique<tie_engine::driverTtr>(AtlasCategoriser::cat(*m_pAtlas), true, true);
    m_pDriver->setCommonCodeBookPath(m_pAtlas->item(L"dbs_codebooks"));
    // Held before it is registered, so that freeTieBase finds it even when its setup fails.
    m_pBase->registerDriver(m_pDriver.get());
}

void AnApplication::freeTieBase()
{
    freeDatabase(m_pBase, m_pDriver, m_pRelationLoader);
}

void AnApplication::createNewTieBase()
{
    deleteOldTieBase();
    m_pOldBase = std::move(m_pBase);
    m_pOldDriver = std::move(m_pDriver);
    m_pOldRelationLoader = std::move(m_pRelationLoader);
    buildTieBase();
}

void AnApplication::deleteOldTieBase()
{
    freeDatabase(m_pOldBase, m_pOldDriver, m_pOldRelationLoader);
}

void AnApplication::openSheets(const QStringList& sheetIds) const
{
    AtlasSetter* setter = dynamic_cast<AtlasSetter*>(m_pAtlas);
    if (setter == nullptr)
        return;
    setter->setSheetState(AtlasComposer::SheetClosed);
    for (const QString& id : sheetIds)
        setter->setSheetState(id.toStdWString(), AtlasComposer::SheetOpen);
    // The rest of the world is shown together with the European data.
    const AtlasComposer::Sheet europe = m_pAtlas->sheetSafe(L"europe_ta");
    if (europe.id.empty())
        return;
    const bool europeShown = europe.state == AtlasComposer::SheetOpen || europe.state == AtlasComposer::SheetMixed;
    setter->setSheetState(L"outerworld_ta", europeShown ? AtlasComposer::SheetOpen : AtlasComposer::SheetClosed);
}

namespace {

// The open sheets without sub-sheets, in atlas order.
std::deque<AtlasComposer::Sheet> openedLeaves(const AtlasComposer* atlas)
{
    std::deque<AtlasComposer::Sheet> sheets;
    if (atlas == nullptr)
        return sheets;
    for (AtlasComposer::Sheet& sheet : atlas->mapSheets(AtlasComposer::SheetOpen)) {
        if (sheet.subSheets.empty())
            sheets.push_back(std::move(sheet));
    }
    return sheets;
}

} // namespace

QStringList AnApplication::openedSheets() const
{
    QStringList ids;
    for (const AtlasComposer::Sheet& sheet : openedLeaves(m_pAtlas))
        ids.append(QString::fromStdWString(sheet.id));
    return ids;
}

std::set<unsigned short> AnApplication::openedSheetsIds() const
{
    std::set<unsigned short> ids;
    for (const AtlasComposer::Sheet& sheet : openedLeaves(m_pAtlas))
        ids.insert(sheet.index);
    return ids;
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

int AnApplication::execMessageBox(QMessageBox& box)
{
    return answer(box);
}

void AnApplication::setFileNameAnswerer(FileNameAnswerer answerer)
{
    g_fileNameAnswerer = answerer;
}

QString AnApplication::saveFileName(QWidget* parent, const QString& caption, const QString& path,
                                    const QString& filter)
{
    if (g_fileNameAnswerer)
        return g_fileNameAnswerer(true, caption, path, filter);
    return QFileDialog::getSaveFileName(parent, caption, path, filter);
}

QString AnApplication::openFileName(QWidget* parent, const QString& caption, const QString& path,
                                    const QString& filter)
{
    if (g_fileNameAnswerer)
        return g_fileNameAnswerer(false, caption, path, filter);
    return QFileDialog::getOpenFileName(parent, caption, path, filter);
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
