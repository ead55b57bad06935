/*
 * Builds the two output tabs and the settings page, hands each over by signal and keeps a plain
 * pointer to it. A widget may be destroyed from outside, so its destroyed signal leads to
 * widgetClosed, which clears the matching pointer. The tabs are announced once in init and from
 * then on shown or hidden by object name and title, each change followed by a signal with the new
 * visibility.
 */
#include "objectdesk/ufo_sys.h"

#include "objectdesk/result_highlight.h"
#include "objectdesk/result_user.h"
#include "objectdesk/ufo_settings.h"

#include <QPixmap>

#include <cstring>

UfoSys::UfoSys(bss::AnApplication& application) : bss::ASubsystem(application) {}

UfoSys::~UfoSys()
{
    // After an explicit free the tabs are not deleted twice: widgetClosed has cleared both
    // pointers by then.
    free();
}

void UfoSys::init()
{
    bss::ASubsystem::init();
    m_pUserObjectsTab = new ResultUser(this, nullptr);
    emit newOutputDialog(objectName(), tr("User Objects"), 0, m_pUserObjectsTab);
    connect(m_pUserObjectsTab, &QObject::destroyed, this, &UfoSys::widgetClosed);
    m_pHighlightsTab = new ResultHighlight(this, nullptr);
    emit newOutputDialog(objectName(), tr("User Highlights"), 1, m_pHighlightsTab);
    connect(m_pHighlightsTab, &QObject::destroyed, this, &UfoSys::widgetClosed);
    // Hiding refers to the tabs by the name and title announced above, so it has to follow both
    // newOutputDialog signals.
    hideUserObjectsTab();
    hideHighlightsTab();
}

void UfoSys::free()
{
    delete m_pUserObjectsTab;
    delete m_pHighlightsTab;
    bss::ASubsystem::free();
}

void UfoSys::xmlDocumentsChanged(bool bPDCDocChanged, bool bSFSDocChanged, bool bMapDocChanged)
{
    if (m_pHighlightsTab != nullptr)
        m_pHighlightsTab->xmlDocumentsChanged(bPDCDocChanged, bSFSDocChanged, bMapDocChanged);
}

void UfoSys::getSettingsWidgets()
{
    // Each request makes a new page. If an older one is destroyed later, widgetClosed finds no
    // match for it and the newer pointer stays.
    m_pSettingsWidget = new UfoSettings(this);
    connect(m_pSettingsWidget, &QObject::destroyed, this, &UfoSys::widgetClosed);
    emit addSettingsWidget(tr("Highlights"), QPixmap(QStringLiteral(":/pics/ufoSettings.png")), m_pSettingsWidget);
}

void UfoSys::showUserObjectsTab()
{
    emit showOutputDialog(objectName(), tr("User Objects"));
    emit userObjectsTabVisible(true);
}

void UfoSys::hideUserObjectsTab()
{
    emit hideOutputDialog(objectName(), tr("User Objects"));
    emit userObjectsTabVisible(false);
}

void UfoSys::showUserObjectsTab(bool bShow)
{
    bShow ? showUserObjectsTab() : hideUserObjectsTab();
}

void UfoSys::showHighlightsTab()
{
    emit showOutputDialog(objectName(), tr("User Highlights"));
    emit highlightsTabVisible(true);
}

void UfoSys::hideHighlightsTab()
{
    emit hideOutputDialog(objectName(), tr("User Highlights"));
    emit highlightsTabVisible(false);
}

void UfoSys::showHighlightsTab(bool bShow)
{
    bShow ? showHighlightsTab() : hideHighlightsTab();
}

void UfoSys::widgetClosed(QObject* pObject)
{
    // The object is only a QObject by now: compare it with what each pointer was as one.
    if (pObject == nullptr)
        return;
    if (pObject == static_cast<QObject*>(m_pUserObjectsTab)) {
        m_pUserObjectsTab = nullptr;
        emit userObjectsTabVisible(false);
    } else if (pObject == static_cast<QObject*>(m_pHighlightsTab)) {
        m_pHighlightsTab = nullptr;
        emit highlightsTabVisible(false);
    } else if (pObject == static_cast<QObject*>(m_pSettingsWidget)) {
        m_pSettingsWidget = nullptr;
    }
}

extern "C" {

bss::ASubsystem* createSys(const char* id, bss::AnApplication* application)
{
    // Another id or a null argument gives null instead of a subsystem.
    if (id != nullptr && application != nullptr && std::strcmp(id, "UFOSYS") == 0)
        return new UfoSys(*application);
    return nullptr;
}

void destroySys(bss::ASubsystem* subsystem)
{
    // The destructor is virtual, so deleting through the base still runs ~UfoSys and its free.
    delete subsystem;
}
}
