#pragma once

// The object browser subsystem ("UFOSYS"): two output tabs, "User Objects" (the user's map objects
// by profile, edited in place) and "User Highlights" (the highlights of the open map by group),
// both hidden at first and shown on request, and the settings page "Highlights" with the colour
// schemes of highlights. The tabs join the circuit "UFO-CIR" as outside objects.

#include "bss/a_subsystem.h"

#define UFO_EXPORT __attribute__((visibility("default")))

class ResultHighlight;
class ResultUser;
class UfoSettings;

class UFO_EXPORT UfoSys : public bss::ASubsystem {
    Q_OBJECT

public:
    explicit UfoSys(bss::AnApplication& application);
    ~UfoSys() override;

    void init() override;
    void free() override;
    void xmlDocumentsChanged(bool bPDCDocChanged, bool bSFSDocChanged, bool bMapDocChanged) override;

    ResultUser* userObjectsTab() const { return m_pUserObjectsTab; }
    ResultHighlight* highlightsTab() const { return m_pHighlightsTab; }
    UfoSettings* settingsWidget() const { return m_pSettingsWidget; }

public slots:
    void getSettingsWidgets() override;
    void showUserObjectsTab();
    void hideUserObjectsTab();
    void showUserObjectsTab(bool bShow);
    void showHighlightsTab();
    void hideHighlightsTab();
    void showHighlightsTab(bool bShow);

signals:
    void userObjectsTabVisible(bool bVisible);
    void highlightsTabVisible(bool bVisible);

protected slots:
    void widgetClosed(QObject* pObject);

private:
    UfoSettings* m_pSettingsWidget = nullptr;
    ResultUser* m_pUserObjectsTab = nullptr;
    ResultHighlight* m_pHighlightsTab = nullptr;
};
