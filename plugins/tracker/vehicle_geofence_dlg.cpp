/*
 * Edits the caller's vector of geofences through one set of fields that shows one entry at a time.
 * Each list row carries its geofence's index in the vector as item data, because rows move while
 * the vector keeps its order. Choosing another row first saves the fields into the entry being
 * left and then loads the new one; accept() saves the one shown last. Deletions and saved fields
 * go straight into the vector, so a caller that wants Cancel to undo them has to pass a copy.
 */
#include "plugins/tracker/vehicle_geofence_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tracker {

VehicleGeofenceDlg::VehicleGeofenceDlg(TrackerSubsystem* subsystem, std::vector<vehicles::Vehicle::Geofence>* geofences,
                                       bool newGeofence, QWidget* parent)
    : QDialog(parent), m_pSubsystem(subsystem), m_pGeofences(geofences)
{
    buildForm();
    for (std::size_t i = 0; i < m_pGeofences->size(); ++i)
        m_pGeofencesComboBox->addItem(QString::fromStdWString((*m_pGeofences)[i].name), static_cast<int>(i));
    if (newGeofence) {
        m_pGeofencesLabel->hide();
        m_pGeofencesComboBox->hide();
        m_pDeleteGeofenceToolButton->hide();
    } else {
        m_pCancelPushButton->hide();
    }
    m_pGeofenceTypeComboBox->addItem(tr("Warning when inside the area"), 0);
    m_pGeofenceTypeComboBox->addItem(tr("Warning when ouside the area"), 1);
    // With no current entry, the first geofenceChoosed() call loads a geofence without saving the
    // still blank fields over one. The type box must be filled by then, as that call looks the
    // type up by its data.
    m_iCurrentGeofence = -1;
    if (!m_pGeofences->empty()) {
        m_pGeofencesComboBox->setCurrentIndex(0);
        geofenceChoosed(0);
    } else {
        geofenceChoosed(-1);
    }
    // Connected after the first load, which is why geofenceChoosed() is called directly above and
    // does not run twice for the same entry.
    connect(m_pGeofencesComboBox, SIGNAL(currentIndexChanged(int)), this, SLOT(geofenceChoosed(int)));
    connect(m_pGeofenceNameLineEdit, SIGNAL(textChanged(QString)), this, SLOT(geofenceNameChanged()));
    connect(m_pDeleteGeofenceToolButton, SIGNAL(clicked()), this, SLOT(deleteCurrentGeofence()));
    connect(m_pOkPushButton, SIGNAL(clicked()), this, SLOT(accept()));
    connect(m_pCancelPushButton, SIGNAL(clicked()), this, SLOT(reject()));
    geofenceNameChanged();
}

void VehicleGeofenceDlg::buildForm()
{
    setWindowTitle(tr("Vehicle geofence"));
    resize(447, 182);
    auto* grid = new QGridLayout;
    m_pGeofencesLabel = new QLabel(tr("Geofences"), this);
    m_pGeofencesLabel->setObjectName(QStringLiteral("m_pGeofencesLabel"));
    m_pGeofencesComboBox = new QComboBox(this);
    m_pGeofencesComboBox->setObjectName(QStringLiteral("m_pGeofencesComboBox"));
    m_pDeleteGeofenceToolButton = new QToolButton(this);
    m_pDeleteGeofenceToolButton->setObjectName(QStringLiteral("m_pDeleteGeofenceToolButton"));
    m_pDeleteGeofenceToolButton->setText(tr("Delete"));
    auto* nameLabel = new QLabel(tr("Name"), this);
    nameLabel->setObjectName(QStringLiteral("label"));
    m_pGeofenceNameLineEdit = new QLineEdit(this);
    m_pGeofenceNameLineEdit->setObjectName(QStringLiteral("m_pGeofenceNameLineEdit"));
    auto* typeLabel = new QLabel(tr("Type"), this);
    typeLabel->setObjectName(QStringLiteral("label_2"));
    m_pGeofenceTypeComboBox = new QComboBox(this);
    m_pGeofenceTypeComboBox->setObjectName(QStringLiteral("m_pGeofenceTypeComboBox"));
    m_pGeofenceEnabledCheckBox = new QCheckBox(tr("geofence enabled"), this);
    m_pGeofenceEnabledCheckBox->setObjectName(QStringLiteral("m_pGeofenceEnabledCheckBox"));
    grid->addWidget(m_pGeofencesLabel, 0, 0);
    grid->addWidget(m_pGeofencesComboBox, 0, 1);
    grid->addWidget(m_pDeleteGeofenceToolButton, 0, 2);
    grid->addWidget(nameLabel, 1, 0);
    grid->addWidget(m_pGeofenceNameLineEdit, 1, 1, 1, 2);
    grid->addWidget(typeLabel, 2, 0);
    grid->addWidget(m_pGeofenceTypeComboBox, 2, 1, 1, 2);
    grid->addWidget(m_pGeofenceEnabledCheckBox, 3, 1, 1, 2);
    grid->setColumnStretch(1, 1);

    m_pOkPushButton = new QPushButton(tr("Ok"), this);
    m_pOkPushButton->setObjectName(QStringLiteral("m_pOkPushButton"));
    m_pOkPushButton->setDefault(true);
    m_pCancelPushButton = new QPushButton(tr("Cancel"), this);
    m_pCancelPushButton->setObjectName(QStringLiteral("m_pCancelPushButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_pOkPushButton);
    buttons->addWidget(m_pCancelPushButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);

    setTabOrder(m_pGeofencesComboBox, m_pDeleteGeofenceToolButton);
    setTabOrder(m_pDeleteGeofenceToolButton, m_pGeofenceNameLineEdit);
    setTabOrder(m_pGeofenceNameLineEdit, m_pGeofenceTypeComboBox);
    setTabOrder(m_pGeofenceTypeComboBox, m_pGeofenceEnabledCheckBox);
    setTabOrder(m_pGeofenceEnabledCheckBox, m_pOkPushButton);
    setTabOrder(m_pOkPushButton, m_pCancelPushButton);
}

void VehicleGeofenceDlg::storeCurrent()
{
    if (m_iCurrentGeofence < 0 || m_iCurrentGeofence >= static_cast<int>(m_pGeofences->size()))
        return;
    vehicles::Vehicle::Geofence& geofence = (*m_pGeofences)[static_cast<std::size_t>(m_iCurrentGeofence)];
    geofence.name = m_pGeofenceNameLineEdit->text().toStdWString();
    geofence.warningOff = m_pGeofenceTypeComboBox->currentData().toInt() != 0;
    geofence.enabled = m_pGeofenceEnabledCheckBox->isChecked();
}

void VehicleGeofenceDlg::geofenceChoosed(int iGeofence)
{
    // The combo box changes made here call back; they are not choices of the user.
    if (m_choosing)
        return;
    m_choosing = true;
    const bool any = iGeofence >= 0;
    m_pGeofenceNameLineEdit->setEnabled(any);
    m_pGeofenceTypeComboBox->setEnabled(any);
    m_pGeofenceEnabledCheckBox->setEnabled(any);
    m_pDeleteGeofenceToolButton->setEnabled(any);
    if (any) {
        // The vector index is read before any row moves, because iGeofence is a row number and
        // goes stale below. With rows A(0), B(1), C(2) and A shown, choosing row 1 gives chosen =
        // 1; A then moves to the end, the rows become B(1), C(2), A(0), and findData(1) finds B in
        // row 0.
        const int chosen = m_pGeofencesComboBox->itemData(iGeofence).toInt();
        if (m_iCurrentGeofence >= 0) {
            storeCurrent();
            // The entry goes to the end under its name as typed, so the list shows a rename.
            const int previous = m_pGeofencesComboBox->findData(m_iCurrentGeofence);
            // When a deletion leads here, the row is already gone from the list, so the lookup
            // gives -1 and the deleted entry is not added back.
            if (previous >= 0) {
                m_pGeofencesComboBox->removeItem(previous);
                m_pGeofencesComboBox->addItem(m_pGeofenceNameLineEdit->text(), m_iCurrentGeofence);
            }
        }
        m_pGeofencesComboBox->setCurrentIndex(m_pGeofencesComboBox->findData(chosen));
        m_iCurrentGeofence = chosen;
        const vehicles::Vehicle::Geofence& geofence = (*m_pGeofences)[static_cast<std::size_t>(chosen)];
        m_pGeofenceNameLineEdit->setText(QString::fromStdWString(geofence.name));
        m_pGeofenceTypeComboBox->setCurrentIndex(m_pGeofenceTypeComboBox->findData(geofence.warningOff ? 1 : 0));
        m_pGeofenceEnabledCheckBox->setChecked(geofence.enabled);
    }
    m_choosing = false;
    // setText() sends no signal when the new name equals the text already shown, so the state of
    // the OK button is also brought up to date here.
    geofenceNameChanged();
}

void VehicleGeofenceDlg::geofenceNameChanged()
{
    // Blanks are trimmed and runs of them collapsed, so "A  B" equals " A B ". The current row is
    // left out below, since its text may still be the name from before the typing; a new geofence,
    // alone in the hidden list, is thus refused here only when its name is empty.
    const QString name = m_pGeofenceNameLineEdit->text().simplified();
    bool free = !name.isEmpty();
    const int current = m_pGeofencesComboBox->currentIndex();
    for (int i = 0; free && i < m_pGeofencesComboBox->count(); ++i)
        free = i == current || m_pGeofencesComboBox->itemText(i).simplified() != name;
    m_pOkPushButton->setEnabled(free);
}

void VehicleGeofenceDlg::deleteCurrentGeofence()
{
    const int entry = m_pGeofencesComboBox->currentIndex();
    if (entry < 0)
        return;
    const int index = m_pGeofencesComboBox->itemData(entry).toInt();
    // Removing the row makes the combo box pick another one and call geofenceChoosed() at once.
    // That call still works with the old indices, so the vector entry must be erased only
    // afterwards. It also saves the fields into the entry about to go, which has no lasting
    // effect.
    m_pGeofencesComboBox->removeItem(entry);
    m_pGeofences->erase(m_pGeofences->begin() + index);
    // Entries behind the erased one have moved down by one. After deleting index 1 of 0, 1, 2, the
    // row with 2 gets 1 and matches the vector again.
    for (int i = 0; i < m_pGeofencesComboBox->count(); ++i) {
        const int data = m_pGeofencesComboBox->itemData(i).toInt();
        if (data > index)
            m_pGeofencesComboBox->setItemData(i, data - 1);
    }
    // geofenceChoosed() set m_iCurrentGeofence from the old numbering, so it is read again from
    // the corrected row.
    const int now = m_pGeofencesComboBox->currentIndex();
    m_iCurrentGeofence = now < 0 ? -1 : m_pGeofencesComboBox->itemData(now).toInt();
    geofenceNameChanged();
}

void VehicleGeofenceDlg::accept()
{
    // No row is left once all geofences are deleted, and the vector is then empty as well.
    if (m_pGeofencesComboBox->currentIndex() >= 0)
        storeCurrent();
    QDialog::accept();
}

} // namespace tracker
