#pragma once

// The "Bubble" page of the settings dialog: whether a mouse stop over map entities, a left click,
// both or neither open an information bubble ("/TOS/overTrigger", "/TOS/clickTrigger": "yes" or
// "no"). The page writes the settings document only when the dialog applies its changes; closing
// the dialog otherwise leaves the document as it was.

#include "infobubble/tos_export.h"
#include "ui_tos_settings_dlg.h"

#include <QWidget>

namespace beacon {
class Doc;
}

namespace tos {

class TOS_EXPORT TosSettings : public QWidget, public Ui_TosSettingsDlg {
    Q_OBJECT

public:
    TosSettings(beacon::Doc* doc, QWidget* parent);

public slots:
    void applyChanges();

private:
    beacon::Doc* m_pDoc;
};

} // namespace tos
