#include "infobubble/tos_settings.h"

#include "beacon/r_operator.h"
#include "beacon/rwb_operator.h"

namespace tos {

TosSettings::TosSettings(beacon::Doc* doc, QWidget* parent) : QWidget(parent), m_pDoc(doc)
{
    setupUi(this);
    const beacon::ROperator settings(m_pDoc, nullptr);
    overCheck->setChecked(settings.read(L"/TOS/overTrigger", std::nothrow) == L"yes");
    leftCheck->setChecked(settings.read(L"/TOS/clickTrigger", std::nothrow) == L"yes");
}

void TosSettings::applyChanges()
{
    // Keys missing from the user's settings are made, so that what was applied is kept.
    beacon::RWBOperator settings(m_pDoc, nullptr);
    settings.write(L"/TOS/overTrigger", std::wstring(overCheck->isChecked() ? L"yes" : L"no"), std::nothrow);
    settings.write(L"/TOS/clickTrigger", std::wstring(leftCheck->isChecked() ? L"yes" : L"no"), std::nothrow);
}

} // namespace tos
