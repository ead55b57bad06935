#pragma once

// Small helpers that build the wizard's form: named widgets, flat group boxes, translated texts.

#include <QCoreApplication>
#include <QGroupBox>
#include <QString>

#include <utility>

namespace Ui::form {

inline QString text(const char* source) { return QCoreApplication::translate("DiggerWizardDlg", source); }

template <class Widget, class... Arguments>
Widget* named(const char* name, Arguments&&... arguments)
{
    auto* widget = new Widget(std::forward<Arguments>(arguments)...);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// A flat group box; an empty title stays empty.
inline QGroupBox* flatGroup(const char* name, const char* title, QWidget* parent)
{
    auto* group = named<QGroupBox>(name, title[0] ? text(title) : QString(), parent);
    group->setFlat(true);
    return group;
}

} // namespace Ui::form
