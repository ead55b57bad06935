/*
 * A settings page for named selection sets, each with map options and a list of highlight colours.
 * The constructor reads the sets from the settings document into m_selectionSets; the combo box
 * picks one, and the spin box and colour list edit it in memory. Nothing reaches the document
 * until applyChanges, which replaces all the selection_set nodes. Sets that fail to read wait in
 * m_unread as plain name and text pairs, so that saving writes them back.
 */
#include "objectdesk/ufo_settings.h"

#include "beacon/doc.h"
#include "beacon/r_operator.h"
#include "beacon/rwb_operator.h"
#include "common/exception.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QHeaderView>

namespace {

QColor qtColour(const velm::Colour& colour)
{
    return QColor(colour.rValue(), colour.gValue(), colour.bValue());
}

// The text of a child element; throws when it is missing or empty.
std::wstring required(const beacon::ROperator& element, const wchar_t* name)
{
    const std::wstring text = element.read(name, std::nothrow);
    if (text.empty())
        VELM_THROW(velm::exception("UfoSettings: selection set without '%ls'", name));
    return text;
}

// Every child element of the cursor's node: name and text.
std::vector<std::pair<std::wstring, std::wstring>> childrenOf(const beacon::ROperator& element)
{
    std::vector<std::pair<std::wstring, std::wstring>> children;
    beacon::ROperator child(element, L"*");
    // If the cursor stands on a node with the element's own name, the element is taken to have no
    // children.
    if (child.isValid() && child.nodeName() != element.nodeName()) {
        // The cursor is already on the first child, so it is read before next is called.
        do
            children.emplace_back(child.nodeName(), child.read(std::nothrow));
        while (child.next());
    }
    return children;
}

} // namespace

// Reads the document first and connects the signals last, so filling the widgets does not run the
// handlers.
UfoSettings::UfoSettings(bss::ASubsystem* subsystem) : QWidget(nullptr), m_pSubsystem(subsystem)
{
    setupUi(this);
    // The columns are the label, the colour as a background, and the printed colour. The third is
    // hidden, and changeItemColor reads its starting colour from it.
    m_pHilightColorsTreeWidget->setColumnCount(3);
    m_pHilightColorsTreeWidget->setHeaderLabels({tr("Name"), tr("Color")});
    m_pHilightColorsTreeWidget->hideColumn(2);
    m_pHilightColorsTreeWidget->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

    beacon::Doc* settings = m_pSubsystem->sfsDoc();
    beacon::ROperator element(settings, L"/UFO/selection_set");
    if (settings != nullptr && element.isValid()) {
        do {
            try {
                // The set is built apart and stored only when all its fields were read, so a
                // failure halfway adds nothing to m_selectionSets or the combo box.
                SelectionSet set;
                set.id = QString::fromStdWString(required(element, L"id"));
                set.name = QString::fromStdWString(required(element, L"name"));
                // Only the title is translated. The name stays as read, because applyChanges
                // writes it back.
                set.title = QCoreApplication::translate("SettingsSFS", set.name.toUtf8().constData());
                // std::stoi throws on text that is no number, which sends the set to m_unread just
                // like a missing field. Any number but 0 means true and is saved as 1.
                set.moveMap = std::stoi(required(element, L"move_map")) != 0;
                set.zoomUp = std::stoi(required(element, L"zoom_up")) != 0;
                set.zoomDown = std::stoi(required(element, L"zoom_down")) != 0;
                for (const auto& [name, text] : childrenOf(element)) {
                    if (name == L"color")
                        set.colours.emplace_back(text.c_str(), fallbackColour());
                }
                m_selectionSets.push_back(set);
                m_pSelectionSetsComboBox->addItem(set.title, set.id);
            } catch (const std::exception& ex) {
                VELM_REPORT_CAUGHT("", ex);
                // One unreadable set does not stop the loop; its children are kept for
                // applyChanges and the next set is read.
                m_unread.push_back(childrenOf(element));
            }
        } while (element.next());
    }
    m_pSelectionSetsComboBox->setCurrentIndex(0);
    // The activated signal comes only from the user's choice, so the first set has to be shown by
    // a direct call.
    currentSelectionSetChanged();
    const beacon::ROperator ufo(settings, L"/UFO");
    // The box is ticked when there is no document or no stored value; otherwise only the text
    // "yes" ticks it.
    m_pFlashObjects->setChecked(settings == nullptr ||
                                ufo.read(L"flash_highlights", std::wstring(L"yes"), std::nothrow) == L"yes");

    connect(m_pSelectionSetsComboBox, &QComboBox::activated, this, &UfoSettings::currentSelectionSetChanged);
    connect(m_pHilightColorsCountSpinBox, &QSpinBox::valueChanged, this, &UfoSettings::showCurrentSelectionSetColors);
    connect(m_pHilightColorsTreeWidget, &QTreeWidget::itemClicked, this, &UfoSettings::changeItemColor);
}

// Finds the set by the id stored with the combo box entry; the first match wins if two sets share
// an id. The pointer leads into m_selectionSets and holds only while that vector is not resized.
// Null means that no set is chosen.
UfoSettings::SelectionSet* UfoSettings::currentSet()
{
    const QString id = m_pSelectionSetsComboBox->currentData().toString();
    for (SelectionSet& set : m_selectionSets) {
        if (set.id == id)
            return &set;
    }
    return nullptr;
}

void UfoSettings::currentSelectionSetChanged()
{
    SelectionSet* set = currentSet();
    if (set == nullptr)
        return;
    // With signals blocked, setValue does not start a redraw of its own. The direct call below
    // redraws in each case, also when the count is the same as before and no signal would come.
    const QSignalBlocker blocker(m_pHilightColorsCountSpinBox);
    m_pHilightColorsCountSpinBox->setValue(static_cast<int>(set->colours.size()));
    showCurrentSelectionSetColors();
}

void UfoSettings::showCurrentSelectionSetColors()
{
    SelectionSet* set = currentSet();
    if (set == nullptr)
        return;
    // The spin box sets the length of the stored list. Going from 4 to 2 drops the last two
    // colours for good; going back to 4 adds two default-made ones.
    set->colours.resize(static_cast<std::size_t>(m_pHilightColorsCountSpinBox->value()));
    m_pHilightColorsTreeWidget->clear();
    for (std::size_t i = 0; i < set->colours.size(); ++i) {
        auto* row = new QTreeWidgetItem(m_pHilightColorsTreeWidget,
                                        QStringList{tr("Highlight colour") + QStringLiteral(" %1").arg(i + 1), QString(),
                                                    QString::fromStdWString(set->colours[i].print())});
        row->setBackground(1, qtColour(set->colours[i]));
    }
}

// Changes the row and the stored set together, so a later redraw from the set shows the same
// colour.
void UfoSettings::changeItemColor(QTreeWidgetItem* pItem, int)
{
    SelectionSet* set = currentSet();
    if (pItem == nullptr || set == nullptr)
        return;
    const velm::Colour start(pItem->text(2).toStdWString().c_str(), fallbackColour());
    const QColor chosen = QColorDialog::getColor(qtColour(start), this);
    // An invalid colour means that the dialog was cancelled.
    if (!chosen.isValid())
        return;
    const velm::Colour colour(static_cast<unsigned char>(chosen.red()), static_cast<unsigned char>(chosen.green()),
                              static_cast<unsigned char>(chosen.blue()));
    pItem->setBackground(1, chosen);
    pItem->setText(2, QString::fromStdWString(colour.print()));
    // The rows are made in the order of set->colours, so the row's index is also the colour's
    // index.
    const int index = m_pHilightColorsTreeWidget->indexOfTopLevelItem(pItem);
    if (index >= 0 && static_cast<std::size_t>(index) < set->colours.size())
        set->colours[static_cast<std::size_t>(index)] = colour;
}

// Writes the whole page back into the settings document; without a document nothing is stored.
void UfoSettings::applyChanges()
{
    beacon::Doc* settings = m_pSubsystem->sfsDoc();
    if (settings == nullptr)
        return;
    beacon::RWBOperator ufo(settings, nullptr);
    ufo.createNode(L"/UFO");
    // The old sets go before the new ones are added, as addSet only creates nodes and would
    // otherwise leave the old ones beside them.
    ufo.removeNode(L"/UFO/selection_set");
    const auto addSet = [&](const std::vector<std::pair<std::wstring, std::wstring>>& children) {
        beacon::RWBOperator set(settings, nullptr);
        set.createNode(L"/UFO", L"selection_set");
        for (const auto& [name, text] : children) {
            // Each child gets its own cursor, copied from the set's, so creating one does not move
            // the cursor the next child starts from.
            beacon::RWBOperator child(set);
            child.createNode(L".", name.c_str());
            child.write(L".", text, std::nothrow);
        }
    };
    // The sets that were read are written first and the unread ones after them, so an unread set
    // may end up later in the document than it was.
    for (const SelectionSet& set : m_selectionSets) {
        std::vector<std::pair<std::wstring, std::wstring>> children{
            {L"id", set.id.toStdWString()},
            {L"name", set.name.toStdWString()},
            {L"move_map", set.moveMap ? L"1" : L"0"},
            {L"zoom_up", set.zoomUp ? L"1" : L"0"},
            {L"zoom_down", set.zoomDown ? L"1" : L"0"}};
        for (const velm::Colour& colour : set.colours)
            children.emplace_back(L"color", colour.print());
        addSet(children);
    }
    // A set the page could not read is kept as it was.
    for (const auto& children : m_unread)
        addSet(children);
    ufo.write(L"/UFO/flash_highlights", std::wstring(m_pFlashObjects->isChecked() ? L"yes" : L"no"), std::nothrow);
}
