#pragma once

// The "Highlights" page of the settings dialog: the highlight colour schemes ("selection sets")
// under "/UFO" of the settings document, how many colours each has and which, and whether
// highlighted objects flash. Edits stay in the page until the dialog applies them. Sets are neither
// added, removed nor renamed here; a set the page cannot read is left in the document as it was.

#include "common/colour.h"
#include "objectdesk/ufo_sys.h"
#include "ui_ufo_settings_dlg.h"

#include <QWidget>

#include <string>
#include <utility>
#include <vector>

class QTreeWidgetItem;

class UFO_EXPORT UfoSettings : public QWidget, public Ui_UfoSettingsDlg {
    Q_OBJECT

public:
    struct SelectionSet {
        QString id;
        QString title;
        QString name;
        bool moveMap = false;
        bool zoomDown = false;
        bool zoomUp = false;
        std::vector<velm::Colour> colours;
    };

    // Colours whose text gives none.
    static velm::Colour fallbackColour() { return velm::Colour(234, 80, 32); }

    explicit UfoSettings(bss::ASubsystem* subsystem);

    const std::vector<SelectionSet>& selectionSets() const { return m_selectionSets; }

protected slots:
    void currentSelectionSetChanged();
    void showCurrentSelectionSetColors();
    void changeItemColor(QTreeWidgetItem* pItem, int iColumn);
public slots:
    void applyChanges();

private:
    SelectionSet* currentSet();

    bss::ASubsystem* m_pSubsystem;
    std::vector<SelectionSet> m_selectionSets;
    // The sets the page could not read, each as its child elements (name, text), written back as
    // they were.
    std::vector<std::vector<std::pair<std::wstring, std::wstring>>> m_unread;
};
