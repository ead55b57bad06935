/*
 * Lets the user show, save or delete named map positions through one editable combo box. The text
 * in the box is the key for all three actions, and updateButtons enables them according to whether
 * that name is known. Showing ends the dialog as accepted with the name in m_chosenName, whereas
 * saving ends it as rejected, so the caller can tell when there is a position to go to.
 */
#include "main/tavila_position_marks_dlg.h"

#include "bss/an_application.h"
#include "main/position_marks.h"
#include "main/tavila_map.h"

#include <QApplication>

namespace tavila {

TavilaPositionMarksDlg::TavilaPositionMarksDlg(PositionMarks& marks, TavilaMap* map, QWidget* parent)
    : QDialog(parent), m_marks(marks), m_pMap(map)
{
    // Named before setupUi, whose generated code sets an object name only where none exists.
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("TavilaPositionMarksDlg"));
    setupUi(this);
    setWindowIcon(QApplication::windowIcon());

    for (const PositionMark& mark : m_marks)
        m_positionMarksComboBox->addItem(QString::fromStdWString(mark.name));
    // A name no mark has yet: the first free number.
    for (int n = 1;; ++n) {
        // With "Position mark 1" and "Position mark 3" taken, the proposal is "Position mark 2".
        // The list is finite, so a free number is found.
        const QString proposal = tr("Position mark") + QLatin1Char(' ') + QString::number(n);
        if (m_positionMarksComboBox->findText(proposal, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
            m_positionMarksComboBox->setEditText(proposal);
            break;
        }
    }

    connect(m_positionMarksComboBox, &QComboBox::editTextChanged, this, &TavilaPositionMarksDlg::updateButtons);
    connect(m_showPositionPushButton, &QPushButton::clicked, this, &TavilaPositionMarksDlg::showPositionMark);
    connect(m_savePositionPushButton, &QPushButton::clicked, this, &TavilaPositionMarksDlg::savePositionMark);
    connect(m_deletePositionPushButton, &QPushButton::clicked, this, &TavilaPositionMarksDlg::deletePositionMark);
    updateButtons();
}

void TavilaPositionMarksDlg::updateButtons()
{
    const QString name = m_positionMarksComboBox->currentText().simplified();
    // Matching is exact and case-sensitive, so "Home" and "home" are different marks.
    const bool known =
        !name.isEmpty() && m_positionMarksComboBox->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0;
    m_showPositionPushButton->setEnabled(known);
    m_deletePositionPushButton->setEnabled(known);
    m_savePositionPushButton->setEnabled(!name.isEmpty() && m_pMap);
}

void TavilaPositionMarksDlg::showPositionMark()
{
    m_chosenName = m_positionMarksComboBox->currentText().simplified();
    if (m_marks.indexOf(m_chosenName.toStdWString()) >= 0)
        accept();
}

void TavilaPositionMarksDlg::savePositionMark()
{
    int view[4];
    // Without a map or an active view the array holds nothing usable, and the dialog stays open.
    if (!m_pMap || !m_pMap->viewParameters(view))
        return;
    const QString name = m_positionMarksComboBox->currentText().simplified();
    const QByteArray sheets = m_pMap->app().openedSheets().join(QLatin1Char(',')).toLatin1();
    // The view numbers go in as viewParameters delivers them: centre y, centre x, zoom, rotation.
    m_marks.set(name.toStdWString(), sheets.toStdString(), view[0], view[1], view[2], view[3]);
    reject();
}

void TavilaPositionMarksDlg::deletePositionMark()
{
    m_marks.erase(m_positionMarksComboBox->currentText().toStdWString());
    m_positionMarksComboBox->removeItem(m_positionMarksComboBox->currentIndex());
    updateButtons();
}

} // namespace tavila
