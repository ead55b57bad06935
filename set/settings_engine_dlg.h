#pragma once

// The one settings dialog of the system: a row of icons, one per settings page, above a stack of
// the pages that the subsystems and the main program supply. It owns no settings of its own: on
// Apply or Ok every page stores its values in its applyChanges() slot, then the dialog announces
// that the settings and map documents changed.

#include "common/rovenna_export.h"
#include "ui_settings_dlg.h"

#include <QDialog>
#include <QListWidgetItem>
#include <QPixmap>
#include <QString>

// One icon of the list: the page's title and the index of its page in the stack.
class ROVENNA_EXPORT SettingsGroupItem : public QListWidgetItem {
public:
    SettingsGroupItem(const QString& title, const QPixmap& pixmap, int pageIndex);

    const QString& title() const { return m_title; }
    int pageIndex() const { return m_pageIndex; }
    // Titles sort by the user's locale.
    bool operator<(const QListWidgetItem& other) const override;

private:
    QString m_title;
    int m_pageIndex;
};

class ROVENNA_EXPORT SettingsEngineDlg : public QDialog, public Ui_SettingsDlg {
    Q_OBJECT

public:
    explicit SettingsEngineDlg(QWidget* parent = nullptr);

    // The page becomes a child of the stack; its applyChanges() slot is called on Apply and Ok.
    void addSettingsGroupWidget(QString title, QPixmap pixmap, QWidget* page);
    // Shows the page of the first icon titled exactly so, else that of the first icon; false
    // when there are no pages.
    bool selectPage(QString title);

signals:
    void applyChanges();
    void xmlDocumentsChanged(bool bPDCDocChanged, bool bSFSDocChanged, bool bMapDocChanged);

public:
    // The first showing takes the size its largest page asks for, within the screen's available
    // area; before the dialog is placed, so that it is placed whole.
    void setVisible(bool visible) override;

protected slots:
    void settingsGroupSelected(QListWidgetItem* pItem);
    void okClicked();
    void applyClicked();
    void cancelClicked();

private:
    bool m_sized = false;
};
