#pragma once

// The search subsystem the user works with ("DBSSYS"), the search core with its windows: the
// search and postcode panels as input dialogs, the result tabs with their numbering and their
// most open at once, the settings page, the mouse modes that draw search areas on the map, the
// relay of the map's request for the nearest objects, and an icon-and-text user-object profile.
// Its limits live in the settings document under "/DBS". It belongs to the map-level circuit
// "DATABASE-CIR"; the panels and tabs join that circuit as outside objects.

#include "database_search/dbs_core.h"
#include "profiles/profile_templates.h"
#include "profiles/user_entity_icon_and_text_profile.h"

#include <QList>
#include <QPointer>

#include <memory>
#include <string>

using std::string;

class DbsSettings;
class PanelDbs;
class PanelPcd;
class QWidget;
class ResultNearestTab;
class ResultQueryTab;

class DBS_EXPORT DbsSys : public DbsCore {
    Q_OBJECT

public:
    static constexpr int kDefaultMaxResultTabs = 5;
    static constexpr unsigned kDefaultMaxSearchResults = 100;
    static constexpr unsigned kDefaultNearestObjectsCount = 3;

    explicit DbsSys(bss::AnApplication& application);
    ~DbsSys() override;

    void init() override;
    void free() override;

    unsigned getMaxSearchResults() const override { return m_maxSearchResults; }
    unsigned getNearestObjectsCount() const { return m_nearestObjectsCount; }
    int maxResultTabs() const { return m_maxResultTabs; }
    void emitSelectedItemIsArea(bool isArea) { emit selectedItemIsArea(isArea); }

    // A new tab titled by its kind and number; the oldest tabs close first to keep the limit.
    ResultQueryTab* createResultsTab();
    ResultQueryTab* createPostcodesTab();
    ResultNearestTab* createNearestTab();
    // Deletes the widget when it is one of the open result tabs.
    void closeResultsTab(QWidget* tab);
    const QList<QWidget*>& resultTabs() const { return m_resultTabs; }
    // True while the database shuts down: the result tabs then go without taking their highlights
    // off the map, since that would draw the map again over tables about to be closed.
    bool tabHighlightsStay() const { return m_tabHighlightsStay; }

    PanelDbs* searchPanel() const { return m_pSearchPanel; }
    PanelPcd* postcodePanel() const { return m_pPostcodePanel; }
    DbsSettings* settingsPage() const { return m_pSettingsPage; }

public slots:
    void inputDialogActivated(const QWidget* pWidget);
    void xmlDocumentsChanged(bool acmChanged, bool sfsChanged, bool mapChanged) override;
    void tieBaseShutDown() override;
    void activateInputDlg();
    void activatePostcodeInputDlg();
    void getSettingsWidgets() override;
    void newSearchArea(QString areaName, uint areaID);
    void destroySearchArea(uint areaID);
    void selectedObjectType(QString name, QString type);
    void setCursorMode(QString name);
    void findNearest(QString name, Point32bit position) override;
    void copyResultsToClipboard();

signals:
    void userObjectChanged(string profileName, uint userObjectID, bool bAdded, bool bDeleted);
    void userObjectsChanged(UserEntityCoreProfile* pProfile);
    void isDBSSearchDlg(bool);
    void isDBSPostcodeDlg(bool);
    void createShape(QString target, QString type);
    void selectedItemIsArea(bool);

protected slots:
    void widgetClosed(QObject* pObject);

protected:
    void loadSettings();

private:
    using IconAndTextProfile = UfoProfile<UserEntityIconAndTextProfile, DbsSys>;

    QString nextTitle(const char* kind, int& number);
    // Closes the oldest tabs until fewer than the limit are open (or, with room false, no more
    // than the limit).
    void keepTabLimit(bool room);
    void addTab(QWidget* tab, const QString& title);

    std::unique_ptr<IconAndTextProfile> m_pUserObjectsProfile;
    PanelDbs* m_pSearchPanel = nullptr;
    PanelPcd* m_pPostcodePanel = nullptr;
    QList<QWidget*> m_resultTabs;
    bool m_tabHighlightsStay = false;
    int m_resultsTabNumber = 1;
    int m_postcodesTabNumber = 1;
    int m_nearestTabNumber = 1;
    DbsSettings* m_pSettingsPage = nullptr;
    int m_maxResultTabs = kDefaultMaxResultTabs;
    unsigned m_maxSearchResults = kDefaultMaxSearchResults;
    unsigned m_nearestObjectsCount = kDefaultNearestObjectsCount;
};
