#pragma once

// The postcode panel ("POSTCODEDLG"): a country entry, a postcode and, where the map database holds
// address data, a street, locality, post town and county that propose matching names while the
// user types (the proposal shown upper case with the untyped rest selected). Find runs the address
// search over the detailed postcode table into a postcodes tab, or the postcode-area search over
// the "pcd_area" tables of the country's sheets into a results tab. A second Find while one runs
// is ignored.

#include "database_search/dbs_types.h"
#include "ui_panel_pcd_dlg.h"

#include <QWidget>

#include <string>
#include <vector>

class AtlasComposer;
class DbsSys;
class QComboBox;
class QProgressDialog;

namespace tie {
class base;
}

class DBS_EXPORT PanelPcd : public QWidget, public Ui_PanelPcdDlg {
    Q_OBJECT

public:
    // A postcode is at most this long once trimmed.
    static constexpr int kMaxPostcode = 8;
    // Proposals a completion lists.
    static constexpr int kProposals = 30;

    PanelPcd(DbsSys* dbs, QWidget* parent);
    ~PanelPcd() override;

    bool fillCountries(AtlasComposer& atlas, tie::base* db);
    void resetFlags();

    // "AB12CD" as it is written: a space before the last three characters.
    static QString spacedPostcode(const QString& value);

    unsigned streetId() const { return m_streetId; }
    unsigned localityId() const { return m_localityId; }
    unsigned postTownId() const { return m_postTownId; }
    unsigned countyId() const { return m_countyId; }
    const std::vector<std::string>& countries() const { return m_countries; }

public slots:
    void countrySelectionChanged(int index);

protected slots:
    void completeStreet();
    void completeLocality();
    void completePostTown();
    void completeCounty();
    void completeStreetIndex(int idx);
    void completeLocalityIndex(int idx);
    void completePostTownIndex(int idx);
    void completeCountyIndex(int idx);
    void clearInputFields();
    void enableSearch();
    void search();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Field {
        QComboBox* combo;
        const wchar_t* category;
        unsigned* id;
        QString* pattern;
        unsigned* offset;
    };
    Field field(int which);
    void complete(const Field& field);
    // The user highlighted a proposal: it is the field's chosen name.
    void choose(const Field& field, int idx);
    void addressSearch();
    void areaSearch(const std::string& country);
    std::vector<unsigned> areaSheets(const std::string& country) const;
    unsigned addressSheet() const;

    DbsSys* m_pDbs;
    bool m_bCompleting = false;
    bool m_bCompletionChosen = false;
    unsigned m_streetId = 0;
    unsigned m_localityId = 0;
    unsigned m_postTownId = 0;
    unsigned m_countyId = 0;
    QString m_streetPattern;
    QString m_localityPattern;
    QString m_postTownPattern;
    QString m_countyPattern;
    unsigned m_streetOffset = 0;
    unsigned m_localityOffset = 0;
    unsigned m_postTownOffset = 0;
    unsigned m_countyOffset = 0;
    QProgressDialog* m_pProgress = nullptr;
    std::vector<std::string> m_countries;
    // Parallel to m_countries: the sheet of an address entry, whose tables the completion and the
    // address search read (0xFFFF for the other entries).
    std::vector<unsigned> m_addressSheets;
    bool m_busy = false;
};
