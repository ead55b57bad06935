#pragma once

// The output tab of one search: the categories that gave rows on the left (groups of categories
// under their results group), the rows of the selected category or group on the right, and what
// the user does with rows: show them on the map as a highlight, copy them, hand them to routing,
// use an area as a search area, or place postcode icons. The actions are the application's named
// actions; they reach the tab through its slots, which the circuit "DATABASE-CIR" wires to the
// outside object "DBSSYS-OUTPUTTAB". Slots that act on a selection answer only while the tab is
// visible, so that of several tabs wired to one action only the one on screen answers.

#include "bss/block_state.h"
#include "database_search/dbs_types.h"
#include "database_search/tab_highlights.h"
#include "profiles/profile_templates.h"
#include "profiles/user_entity_icon_and_text_profile.h"
#include "ui_result_query_dlg.h"

#include <QMap>
#include <QWidget>

#include <memory>
#include <string>

using std::string;

class CategorySearchResults;
class DbsSys;
namespace magma {
class Mpv2LatLon;
}

class DBS_EXPORT ResultQueryTab : public QWidget, public Ui_ResultQueryDlg {
    Q_OBJECT
    friend class CategorySearchResults;

public:
    // The user objects of the postcode icons that the tab places.
    static constexpr const char* kPostcodeProfile = "user_entity_postcode_icon";

    ResultQueryTab(QWidget* parent, DbsSys& dbsSys, const QString& name);
    ~ResultQueryTab() override;

    void addCategory(const std::wstring& id, const std::wstring& name, const std::wstring& group,
                     const std::vector<std::wstring>& columnIds, const std::vector<std::wstring>& columnNames,
                     unsigned maxResults, const std::vector<std::wstring>& uoidColumns);
    // False once the category is full: the search stops fetching it.
    bool addRow(const std::wstring& id, const QStringList& values, const QString& uoid);
    // Writes the counts and selects the first category with rows.
    void finishSearch(const QString& extra);
    void clearResults();

    DbsSys* dbsSys() const { return m_pDbsSys; }
    const QMap<std::wstring, CategorySearchResults*>& results() const { return m_results; }

public slots:
    void Close();
    void showContextMenu(const QPoint& position);
    void activateDefaultAction();
    void copyResultsToClipboard();
    void highlightSelectedObjects();
    void highlightSelectedPostcodes();
    void setDbsObjectAsSearchArea();
    void getSelectedObjects(QString wireName);
    void getSelectedPostcodes(QString wireName);

signals:
    void dbsObjectAsSearchAreaEnabled(bool bEnable);
    void closeForRoutingEnabledDBS(bool bEnable);
    void registerSearchAreas(QString areaName, vector<MpvIds> entities);
    void cbkDataMeaning(uint idModel, uint& entityType);
    void selectedObjects(QString wireName, QStringList objectsNames, vector<uint> objectData);
    void selectedPostcode(QString wireName, Point32bit position);
    void adaptView(Rect32bit geoRectangle);
    void copySingleUserObjectAsRtgPoint(const char* rtgPointType, uint id);
    void setBlockState(BlockState);
    void userObjectChanged(string profileName, uint userObjectID, bool bAdded, bool bDeleted);
    void userObjectsChanged(UserEntityCoreProfile* pProfile);

protected slots:
    void showSearchResultsForSelectedCategory();

private:
    // The icon-and-text objects under a profile name of their own.
    class PostcodeIconProfile : public UfoProfile<UserEntityIconAndTextProfile, ResultQueryTab> {
    public:
        using UfoProfile::UfoProfile;
        std::string name() const override { return kPostcodeProfile; }
    };

    // The category ids of the first selected categories-tree item; empty without a selection.
    QStringList selectedCategoryIds() const;
    bool postcodeCategorySelected() const;
    // The results of the first selected category, or null.
    const CategorySearchResults* firstSelectedResults() const;
    // The column of the results tree that holds the UOID, and the one that holds the name (-1).
    int uoidColumn() const;
    int nameColumn() const;
    // A selected postcode row: where its mark goes (2147483647 in both coordinates when it has
    // no position), what the view shows of it and its name.
    struct PostcodePlace {
        Point32bit at;
        TmRect<int> bounds;
        QString name;
    };
    // The places of the selected postcode rows, in selection order: a detailed postcode is its
    // point, a postcode area the points of its objects around their centre. False when no
    // postcode category is selected or its position columns are missing.
    bool selectedPostcodePlaces(std::vector<PostcodePlace>& places);

    DbsSys* m_pDbsSys;
    QMap<std::wstring, CategorySearchResults*> m_results;
    bool m_sameColumns = false;
    bool m_typeColumnShown = false;
    TabHighlights m_highlights;
    std::unique_ptr<PostcodeIconProfile> m_pPostcodeProfile;
    // Reads where the objects of postcode areas lie; made on the first use.
    std::unique_ptr<magma::Mpv2LatLon> m_pAreaPositions;
};
