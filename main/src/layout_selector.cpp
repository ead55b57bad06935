/*
 * Lets the user save, apply and delete window layouts by name. The trimmed text of the combo box
 * is the one input: the buttons and the three actions all go by typedName, and the layouts manager
 * does the storing. updateButtons runs at each edit of the text and again after saving or
 * deleting.
 */
#include "main/layout_selector.h"

#include "main/layouts_manager.h"

#include <QApplication>
#include <QLineEdit>

namespace tavila {

LayoutSelector::LayoutSelector(LayoutsManager* manager, QWidget* parent) : QDialog(parent), m_pManager(manager)
{
    setupUi(this);
    setWindowIcon(QApplication::windowIcon());
    for (const QString& id : m_pManager->layoutIds())
        if (id != QLatin1String("_default_layout") && id != QLatin1String("_current_layout"))
            m_layoutComboBox->addItem(id);
    // A saved layout is offered first; without one, a free name for saving the window as it is.
    if (m_layoutComboBox->count() == 0) {
        m_layoutComboBox->setCurrentIndex(-1);
        for (int n = 1;; ++n) {
            const QString proposal = tr("Layout %1").arg(n);
            if (!isListed(proposal)) {
                m_layoutComboBox->setEditText(proposal);
                break;
            }
        }
    }
    m_layoutComboBox->lineEdit()->setPlaceholderText(tr("Name of a layout"));
    connect(m_layoutComboBox, &QComboBox::editTextChanged, this, &LayoutSelector::updateButtons);
    connect(m_closePushButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_saveLayoutPushButton, &QPushButton::clicked, this, &LayoutSelector::saveLayout);
    connect(m_deleteLayoutPushButton, &QPushButton::clicked, this, &LayoutSelector::deleteLayout);
    connect(m_applyLayoutPushButton, &QPushButton::clicked, this, &LayoutSelector::applyLayout);
    updateButtons();
}

QString LayoutSelector::typedName() const
{
    return m_layoutComboBox->currentText().trimmed();
}

// Case counts: "Work" and "work" are two layouts.
bool LayoutSelector::isListed(const QString& name) const
{
    return m_layoutComboBox->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0;
}

void LayoutSelector::updateButtons()
{
    const QString name = typedName();
    const bool listed = !name.isEmpty() && isListed(name);
    m_applyLayoutPushButton->setEnabled(listed);
    m_deleteLayoutPushButton->setEnabled(listed);
    m_saveLayoutPushButton->setEnabled(!name.isEmpty());
}

// Needs no test of the name, as the button is enabled only for a listed one.
void LayoutSelector::applyLayout()
{
    m_pManager->apply(typedName());
    accept();
}

void LayoutSelector::saveLayout()
{
    const QString name = typedName();
    // Saving under a listed name adds no second entry.
    if (!isListed(name))
        m_layoutComboBox->addItem(name);
    m_pManager->writeCurrentLayout(name);
    // Saving need not change the text, so no edit signal can be relied on to enable Apply and
    // Delete for the new name.
    updateButtons();
}

void LayoutSelector::deleteLayout()
{
    // Taken before the entry goes, because removing it and clearing the selection change the text
    // that typedName reads.
    const QString name = typedName();
    const int index = m_layoutComboBox->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        m_layoutComboBox->removeItem(index);
    m_layoutComboBox->setCurrentIndex(-1);
    m_pManager->deleteLayout(name);
    updateButtons();
}

} // namespace tavila
