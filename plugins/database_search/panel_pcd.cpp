/*
 * Drives the postcode panel from the country list through name completion to the two searches.
 * fillCountries() fills m_countries and m_addressSheets in step with the combo entries, so one
 * index serves all three. While the user types, a text change reaches complete() through field(),
 * which leaves the id of the proposed name in the field's member; enableSearch() then decides from
 * these ids and the postcode whether Find is offered. search() sends the current entry to
 * addressSearch() or areaSearch() and holds m_busy meanwhile. Both searches run the event loop,
 * which can destroy the panel or the result tab, so QPointers guard what is used afterwards.
 */
#include "database_search/panel_pcd.h"

#include "atlas/atlas_composer.h"
#include "bss/an_application.h"
#include "common/data_version.h"
#include "common/exception.h"
#include "database_search/dbs_sys.h"
#include "database_search/result_query_tab.h"
#include "database_search/search_callbacks.h"
#include "tie_base/base.h"
#include "tie_base/collate.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>

namespace {

// The entry of the address search among the countries.
const char* const kAddressEntry = "#PCD";
const char* const kDetailedCategory = "db_postcode_detailed";
const char* const kAreaCategory = "pcd_area";

// Selects the case in field(); enableSearch() walks through all four values.
enum Which { Street, Locality, PostTown, County };

QString wide(const std::wstring& text)
{
    return QString::fromStdWString(text);
}

std::string narrow(const std::wstring& text)
{
    return QString::fromStdWString(text).toStdString();
}

} // namespace

// The four address combos must be editable in the form, because lineEdit() is null on one that is
// not and the event filter is installed on it. The first enableSearch() finds no ids and thus
// leaves Find off, unless the form presets a postcode.
PanelPcd::PanelPcd(DbsSys* dbs, QWidget* parent) : QWidget(parent), m_pDbs(dbs)
{
    setupUi(this);
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("PostcodeDlg"));
    connect(m_ClearPushButton, &QPushButton::clicked, this, &PanelPcd::clearInputFields);
    connect(m_FindPushButton, &QPushButton::clicked, this, &PanelPcd::search);
    connect(m_PostcodeLineEdit, &QLineEdit::textChanged, this, &PanelPcd::enableSearch);
    enableSearch();
    using Complete = void (PanelPcd::*)();
    using Chosen = void (PanelPcd::*)(int);
    const struct {
        QComboBox* combo;
        Complete complete;
        Chosen chosen;
    } fields[] = {{m_StreetLineEdit, &PanelPcd::completeStreet, &PanelPcd::completeStreetIndex},
                  {m_LocalityLineEdit, &PanelPcd::completeLocality, &PanelPcd::completeLocalityIndex},
                  {m_PostTownLineEdit, &PanelPcd::completePostTown, &PanelPcd::completePostTownIndex},
                  {m_CountyLineEdit, &PanelPcd::completeCounty, &PanelPcd::completeCountyIndex}};
    for (const auto& f : fields) {
        // The panel proposes names itself.
        f.combo->setCompleter(nullptr);
        // A text change starts the completion, while a highlighted list entry goes to choose(),
        // which takes over its id without a new fetch.
        connect(f.combo, &QComboBox::editTextChanged, this, f.complete);
        connect(f.combo, qOverload<int>(&QComboBox::highlighted), this, f.chosen);
        f.combo->lineEdit()->installEventFilter(this);
    }
    connect(m_CountrySelection, qOverload<int>(&QComboBox::activated), this, &PanelPcd::countrySelectionChanged);
}

// The child widgets are deleted later, in the QWidget destructor, when the members of this class
// are already gone. Without the disconnects a text change during their destruction could still run
// complete() or enableSearch() on them.
PanelPcd::~PanelPcd()
{
    for (QComboBox* combo : {m_StreetLineEdit, m_LocalityLineEdit, m_PostTownLineEdit, m_CountyLineEdit})
        combo->disconnect(this);
    m_PostcodeLineEdit->disconnect(this);
}

// Rebuilds the country list from the open sheets that have no sub-sheets. Returns false without a
// database or when no sheet has a postcode table; the list is then empty and search() returns at
// once.
bool PanelPcd::fillCountries(AtlasComposer& atlas, tie::base* db)
{
    m_CountrySelection->clear();
    m_countries.clear();
    m_addressSheets.clear();
    if (db == nullptr)
        return false;
    int defaultEntry = 0;
    const std::deque<AtlasComposer::Sheet>& sheets = atlas.mapSheets();
    // Walks from the last sheet to the first, which gives the order of the entries in the combo.
    for (auto it = sheets.rbegin(); it != sheets.rend(); ++it) {
        const AtlasComposer::Sheet& sheet = *it;
        if (sheet.openState != AtlasComposer::SheetOpen || !sheet.subSheets.empty())
            continue;
        const std::string key = narrow(sheet.id);
        // The detailed table is asked for first, so a sheet holding both tables gets an address
        // entry and no area entry of its own. Address entries all carry the same marker in
        // m_countries; the sheet index pushed beside it tells them apart.
        if (db->rel(key + "/" + kDetailedCategory) != nullptr) {
            m_countries.emplace_back(kAddressEntry);
            m_addressSheets.push_back(sheet.index);
            const QByteArray caption = wide(sheet.caption).toUtf8();
            m_CountrySelection->addItem(QCoreApplication::translate("Atlas", caption.constData()) + QStringLiteral(" - ") +
                                        tr("ADDRESSES"));
            // The last address entry added becomes the preselected one; without any, entry 0 stays
            // the default.
            defaultEntry = m_CountrySelection->count() - 1;
        } else if (db->rel(key + "/" + kAreaCategory) != nullptr) {
            // Area tables are offered per country: two sheets of one country lead to the same
            // name, and the second is skipped. A country index of 0xFFFF is skipped as well. Both
            // vectors and the combo must grow together, so the check comes before the first push.
            const AtlasComposer::Sheet country = atlas.sheet(sheet.id, AtlasComposer::LevelCountry);
            const std::string name = narrow(country.id);
            if (country.index == 0xFFFF || std::find(m_countries.begin(), m_countries.end(), name) != m_countries.end())
                continue;
            m_countries.push_back(name);
            m_addressSheets.push_back(0xFFFF);
            const QByteArray caption = wide(country.caption).toUtf8();
            m_CountrySelection->addItem(QCoreApplication::translate("Atlas", caption.constData()) + QStringLiteral(" - ") +
                                        tr("postcode areas"));
        }
    }
    if (m_countries.empty())
        return false;
    m_CountrySelection->setCurrentIndex(defaultEntry);
    // Called by hand because setCurrentIndex() does not emit activated(), the signal this slot is
    // connected to.
    countrySelectionChanged(defaultEntry);
    return true;
}

// The sheet that completion and address search are limited to. Gives 0xFFFF when nothing is
// selected, the same value that area entries store.
unsigned PanelPcd::addressSheet() const
{
    const int index = m_CountrySelection->currentIndex();
    return index >= 0 && static_cast<std::size_t>(index) < m_addressSheets.size()
               ? m_addressSheets[static_cast<std::size_t>(index)]
               : 0xFFFF;
}

// Drops a pending choice, so that the next text change completes again instead of being taken for
// the chosen name.
void PanelPcd::resetFlags()
{
    m_bCompleting = false;
    m_bCompletionChosen = false;
}

// Shows the four name fields for an address entry and hides them for an area entry or an index out
// of range. The inputs are cleared either way, since ids found in one sheet's tables say nothing
// about another sheet.
void PanelPcd::countrySelectionChanged(int index)
{
    const bool address = index >= 0 && static_cast<std::size_t>(index) < m_countries.size() &&
                         m_countries[static_cast<std::size_t>(index)] == kAddressEntry;
    for (QWidget* widget : std::initializer_list<QWidget*>{TextLabelStreet, m_StreetLineEdit, TextLabelLocality,
                                                           m_LocalityLineEdit, TextLabelPostTown, m_PostTownLineEdit,
                                                           TextLabelCounty, m_CountyLineEdit})
        widget->setVisible(address);
    clearInputFields();
}

// Bundles a field's combo, its search category and pointers to its members, so one complete() and
// one choose() serve all four. The pointers lead into this panel, so a Field must not outlive it.
// Any value other than the first three gives the county.
PanelPcd::Field PanelPcd::field(int which)
{
    switch (which) {
    case Street:
        return {m_StreetLineEdit, L"name_poststreet", &m_streetId, &m_streetPattern, &m_streetOffset};
    case Locality:
        return {m_LocalityLineEdit, L"name_postlocality", &m_localityId, &m_localityPattern, &m_localityOffset};
    case PostTown:
        return {m_PostTownLineEdit, L"name_posttown", &m_postTownId, &m_postTownPattern, &m_postTownOffset};
    default:
        return {m_CountyLineEdit, L"name_postcounty", &m_countyId, &m_countyPattern, &m_countyOffset};
    }
}

void PanelPcd::completeStreet()
{
    complete(field(Street));
}
void PanelPcd::completeLocality()
{
    complete(field(Locality));
}
void PanelPcd::completePostTown()
{
    complete(field(PostTown));
}
void PanelPcd::completeCounty()
{
    complete(field(County));
}

// Looks up the typed text, fills the list with the names found and writes the first one into the
// editor with its untyped rest selected. It keeps three things for the next call: the id of the
// first name, the typed text as pattern, and the offset in the proposal where that text matched.
void PanelPcd::complete(const Field& f)
{
    // choose() has already set the id. The text change that follows the highlight is swallowed
    // once, as completing it would replace the chosen id with that of the first match.
    if (m_bCompletionChosen) {
        m_bCompletionChosen = false;
        return;
    }
    // Set while the editor is changed by code, here or in eventFilter(), so that such a change
    // does not start another completion.
    if (m_bCompleting)
        return;
    m_bCompleting = true;
    QLineEdit* editor = f.combo->lineEdit();
    QString text = editor->text();
    // Anything but one more letter typed at the end of the proposal starts again from the left.
    if (static_cast<qsizetype>(*f.offset) + f.pattern->size() + 1 != text.size())
        *f.offset = 0;
    // Cuts off the part of the proposal before the match. Say "HIG" was typed, "THE HIGH STREET"
    // proposed and the match runs from 4 to 7: the next "H" replaces the selected rest and leaves
    // "THE HIGH", whose 8 characters are 4 + 3 + 1. The offset is kept and the text to look up is
    // "HIGH".
    if (text.size() >= static_cast<qsizetype>(*f.offset))
        text = text.mid(*f.offset);
    // Deleting the selected rest can bring back just the old pattern: with offset 0, "HIG" of
    // "HIGH STREET" remains. One letter is taken off, so "HI" is looked up; otherwise the same
    // proposal would return at once.
    if (text == *f.pattern)
        text.chop(1);

    const int engine = m_pDbs->searchInit(f.category, "PC");
    const auto id = static_cast<unsigned>(engine);
    m_pDbs->searchSetMaps(id, {addressSheet()});
    m_pDbs->searchSetPropertyValue(id, L"NAME", text.toStdWString());
    {
        // Clearing the list can also empty the line edit, which is why the text was copied before.
        // The blocker keeps the combo from reporting this as an edit.
        const QSignalBlocker blocker(f.combo);
        f.combo->clear();
    }
    *f.id = 0;
    *f.offset = 0;
    *f.pattern = text;
    if (!text.isEmpty()) {
        NoCallback callback;
        QStringList values;
        QString uoid;
        const QSignalBlocker blocker(f.combo);
        // Takes at most kProposals names and stores the number from the first uoid column as item
        // data, where choose() reads it. The first name is the one put into the editor, so its
        // number becomes the field's id right away.
        for (int n = 0; n < kProposals && m_pDbs->searchFetch(id, values, uoid, &callback); ++n) {
            const unsigned number = DbsCore::uoidColumn(uoid, 0).toUInt();
            f.combo->addItem(values.value(0), number);
            if (n == 0)
                *f.id = number;
        }
        if (f.combo->count() > 0) {
            const QString proposal = f.combo->itemText(0).toUpper();
            std::vector<std::pair<unsigned, unsigned>> ranges;
            // Asks the database's collation where the typed text lies in the proposal, as it need
            // not be at the start. Without a collation the ranges stay empty and the branch for no
            // match applies.
            if (const tie::base* db = m_pDbs->app().base(); db != nullptr && db->collion() != nullptr)
                ranges = db->collion()->highlight(proposal.toStdWString(), text.toStdWString());
            editor->setText(proposal);
            if (!ranges.empty()) {
                editor->setCursorPosition(static_cast<int>(ranges.front().second));
                // Selects from the end of the match to the end of the proposal, so that the next
                // letter typed replaces the guessed rest.
                editor->setSelection(static_cast<int>(ranges.front().second),
                                     static_cast<int>(proposal.size()) - static_cast<int>(ranges.front().second));
                *f.offset = ranges.front().first;
            } else {
                // No match to point at: the whole proposal stays selected after the typed text.
                editor->setSelection(static_cast<int>(text.size()), static_cast<int>(proposal.size() - text.size()));
            }
        } else {
            // Nothing was found: the typed text is put back, since clearing the list may have
            // removed it. The id stays 0, which makes enableSearch() refuse the search.
            editor->setText(text);
            editor->setCursorPosition(static_cast<int>(text.size()));
        }
    }
    m_pDbs->searchFree(id);
    // The id may have changed even where the postcode did not, so Find has to be judged again
    // here.
    enableSearch();
    m_bCompleting = false;
}

// Takes the id stored with the list entry; an index without data gives 0. The flag stays set until
// the next text change reaches complete().
void PanelPcd::choose(const Field& f, int idx)
{
    m_bCompletionChosen = true;
    *f.id = f.combo->itemData(idx).toUInt();
}

void PanelPcd::completeStreetIndex(int idx)
{
    choose(field(Street), idx);
}
void PanelPcd::completeLocalityIndex(int idx)
{
    choose(field(Locality), idx);
}
void PanelPcd::completePostTownIndex(int idx)
{
    choose(field(PostTown), idx);
}
void PanelPcd::completeCountyIndex(int idx)
{
    choose(field(County), idx);
}

// Handles Backspace in the four name editors while a proposal is selected. Without this, Backspace
// would just remove the selected rest, and the completion started by that change could propose a
// name again.
bool PanelPcd::eventFilter(QObject* watched, QEvent* event)
{
    for (QComboBox* combo : {m_StreetLineEdit, m_LocalityLineEdit, m_PostTownLineEdit, m_CountyLineEdit}) {
        QLineEdit* editor = combo->lineEdit();
        if (watched != editor)
            continue;
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace &&
            editor->hasSelectedText()) {
            // The first Backspace takes the proposal away; the second removes a typed letter and
            // completes again.
            m_bCompleting = true;
            // In "THE HIGH STREET" with "H STREET" selected, this call leaves "THE HIG", with the
            // flag holding complete() back. The call after it leaves "THE HI" and does run
            // complete(). Returning true keeps the editor from handling the same key once more.
            editor->backspace();
            m_bCompleting = false;
            editor->backspace();
            return true;
        }
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

// Find needs a postcode or at least one name with an id, and no running search. A postcode longer
// than kMaxPostcode after trimming blocks it, inner spaces counted: "AB12 3CD" has 8 characters
// and passes, with two spaces it has 9 and does not.
void PanelPcd::enableSearch()
{
    bool invalid = m_PostcodeLineEdit->text().trimmed().size() > kMaxPostcode;
    bool given = !m_PostcodeLineEdit->text().trimmed().isEmpty();
    for (int which : {Street, Locality, PostTown, County}) {
        const Field f = field(which);
        // A text without an id is a name the database did not supply. It blocks the search even
        // when a postcode is given, rather than being silently left out of it.
        if (*f.id == 0 && !f.combo->lineEdit()->text().trimmed().isEmpty())
            invalid = true;
        if (*f.id != 0)
            given = true;
    }
    m_FindPushButton->setEnabled(given && !invalid && !m_busy);
}

// Sets no ids itself: when the emptied text reaches complete(), that sets the field's id and
// offset to 0 and its pattern to empty.
void PanelPcd::clearInputFields()
{
    m_PostcodeLineEdit->clear();
    for (QComboBox* combo : {m_StreetLineEdit, m_LocalityLineEdit, m_PostTownLineEdit, m_CountyLineEdit}) {
        combo->clear();
        combo->clearEditText();
    }
}

// The queued call is dropped by Qt if the panel is deleted before it is delivered, and search()
// checks m_busy again when it runs.
void PanelPcd::keyPressEvent(QKeyEvent* event)
{
    // Once the key press has been handled: the run hands events on, and may close what has focus.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_FindPushButton->isEnabled())
        QMetaObject::invokeMethod(this, &PanelPcd::search, Qt::QueuedConnection);
}

void PanelPcd::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_PostcodeLineEdit->setFocus();
}

// Expects a value without spaces, as "AB1 2CD" would get a second one. Fewer than three characters
// come back unchanged; exactly three get a leading space.
QString PanelPcd::spacedPostcode(const QString& value)
{
    if (value.size() < 3)
        return value;
    return value.left(value.size() - 3) + QLatin1Char(' ') + value.right(3);
}

void PanelPcd::search()
{
    // The run hands events on while it fetches: a second Find must not start a nested run that
    // replaces the progress dialog this run still reads.
    if (m_busy)
        return;
    const int index = m_CountrySelection->currentIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= m_countries.size())
        return;
    m_busy = true;
    m_FindPushButton->setEnabled(false);
    // Tells after the run whether the panel still exists; the members must not be touched if it
    // does not.
    QPointer<PanelPcd> alive(this);
    // A copy, because the list may be refilled while the run hands events on.
    const std::string entry = m_countries[static_cast<std::size_t>(index)];
    try {
        if (entry == kAddressEntry)
            addressSearch();
        else
            areaSearch(entry);
    } catch (const std::exception& ex) {
        VELM_REPORT_CAUGHT("", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
    if (alive.isNull())
        return;
    // addressSearch() leaves its dialog in m_pProgress on return or exception, so it is deleted
    // here for all its exits. After an area search the pointer is null and the delete does
    // nothing.
    delete m_pProgress;
    m_pProgress = nullptr;
    // Must be reset before enableSearch(), which keeps Find off while m_busy is set.
    m_busy = false;
    enableSearch();
}

// Searches the detailed postcode table of the selected sheet by the chosen ids and the postcode.
// The result tab is created with the first record, so a search without hits opens none.
void PanelPcd::addressSearch()
{
    QPointer<PanelPcd> alive(this);
    m_pProgress = new QProgressDialog(tr("Searching..."), tr("Cancel"), 0, 100, bss::AnApplication::mainWindow());
    m_pProgress->setWindowIcon(QApplication::windowIcon());
    m_pProgress->setValue(32);
    m_pProgress->setWindowTitle(tr("Search"));
    m_pProgress->show();
    // Lets the dialog paint, but may also run whatever deletes the panel. Hence the test of alive
    // after each processEvents() in this method, before any member is used again.
    QCoreApplication::processEvents();
    if (alive.isNull())
        return;

    // Collects the criteria as text for the result tab's finishSearch(), for example "Postcode =
    // 'AB1 2CD',Street = 'HIGH STREET'". The engine does not see this text; it gets the ids and
    // the postcode below.
    QStringList parts;
    if (!m_PostcodeLineEdit->text().trimmed().isEmpty())
        parts << tr("Postcode = '") + m_PostcodeLineEdit->text() + QStringLiteral("'");
    const struct {
        QComboBox* combo;
        const char* label;
    } named[] = {{m_StreetLineEdit, QT_TR_NOOP("Street = '")},
                 {m_LocalityLineEdit, QT_TR_NOOP("Locality = '")},
                 {m_PostTownLineEdit, QT_TR_NOOP("Post town = '")},
                 {m_CountyLineEdit, QT_TR_NOOP("County = '")}};
    for (const auto& n : named) {
        if (!n.combo->currentText().isEmpty())
            parts << tr(n.label) + n.combo->currentText() + QStringLiteral("'");
    }
    const QString criteria = parts.join(QLatin1Char(','));
    m_pProgress->setValue(35);
    QCoreApplication::processEvents();
    if (alive.isNull())
        return;
    m_pDbs->showStatusBarMessage(tr("Searching postcodes"), QString(), -1);

    const std::wstring category = QString::fromLatin1(kDetailedCategory).toStdWString();
    const int engine = m_pDbs->searchInit(category, "pcd");
    const auto id = static_cast<unsigned>(engine);
    m_pDbs->searchSetMaps(id, {addressSheet()});
    // An id of 0 means no name was chosen and is passed as an empty value, not as "0".
    const auto number = [](unsigned value) { return value == 0 ? std::wstring() : std::to_wstring(value); };
    const std::pair<const wchar_t*, unsigned> ids[] = {
        {L"ID_COUNTY", m_countyId}, {L"ID_TOWN", m_postTownId}, {L"ID_LOCALITY", m_localityId}, {L"ID_STREET", m_streetId}};
    int value = 36;
    for (const auto& [property, chosen] : ids) {
        m_pDbs->searchSetPropertyValue(id, property, number(chosen));
        m_pProgress->setValue(value++);
    }
    // The postcode is looked up without spaces, "AB1 2CD" as "AB12CD"; spacedPostcode() puts a
    // space back into the rows shown.
    QString postcode = m_PostcodeLineEdit->text().trimmed();
    postcode.remove(QLatin1Char(' '));
    m_pDbs->searchSetPropertyValue(id, L"NAME", postcode.toStdWString());
    m_pProgress->setValue(40);
    m_pProgress->setValue(42);
    QCoreApplication::processEvents();
    if (alive.isNull())
        return;

    GuiInterruptCbk callback(m_pProgress);
    QPointer<ResultQueryTab> tab;
    // Kept apart from the pointer: a null tab alone could mean either not yet created or closed by
    // the user. With the flag, a tab closed during the run is not created a second time.
    bool tabMade = false;
    QStringList values;
    QString uoid;
    while (!m_pProgress->wasCanceled() && m_pDbs->searchFetch(id, values, uoid, &callback)) {
        QCoreApplication::processEvents();
        if (alive.isNull())
            return;
        if (!tabMade) {
            tab = m_pDbs->createPostcodesTab();
            tabMade = true;
            tab->clearResults();
            tab->addCategory(category, tr("Postcodes").toStdWString(), L"", m_pDbs->categoryOutputColumns(category, false),
                             m_pDbs->categoryOutputColumnsNames(category, false), m_pDbs->getMaxSearchResults(),
                             m_pDbs->categoryUOIDColumns(category));
        }
        // The tab can be closed while events run; the QPointer is then null and fetching stops.
        if (tab.isNull())
            break;
        if (!values.isEmpty())
            values[0] = spacedPostcode(values[0]);
        if (!tab->addRow(category, values, uoid))
            break;
    }
    if (engine != -1)
        m_pDbs->searchFree(id);
    m_pProgress->hide();
    m_pDbs->showStatusBarMessage(tr("Search finished"), QString(), -1);
    if (!tab.isNull())
        tab->finishSearch(criteria);
    else
        bss::AnApplication::messageInformation(tr("Search results"), tr("No database record matched your criteria"),
                                               QMessageBox::Ok);
}

// Gives the indexes of the country's sheets that have an area table, in the order mapSheets()
// lists them. Empty without a database.
std::vector<unsigned> PanelPcd::areaSheets(const std::string& country) const
{
    std::vector<unsigned> ids;
    const tie::base* db = m_pDbs->app().base();
    if (db == nullptr)
        return ids;
    // The country first, then each sheet before its own sub-sheets.
    for (const AtlasComposer::Sheet& sheet : m_pDbs->atlasComposer().mapSheets(QString::fromStdString(country).toStdWString())) {
        if (db->rel(narrow(sheet.id) + "/" + kAreaCategory) != nullptr)
            ids.push_back(sheet.index);
    }
    return ids;
}

// Searches the postcode areas of all the country's sheets in one engine. The postcode goes in
// trimmed but with its inner spaces, unlike in addressSearch().
void PanelPcd::areaSearch(const std::string& country)
{
    QPointer<PanelPcd> alive(this);
    const std::vector<unsigned> sheets = areaSheets(country);
    // Lives on the stack and so goes away on every exit; m_pProgress stays null in this kind of
    // search.
    QProgressDialog progress(tr("Searching..."), tr("Cancel"), 0, 1, bss::AnApplication::mainWindow());
    progress.setWindowIcon(QApplication::windowIcon());
    progress.setValue(0);
    progress.setWindowTitle(tr("Search"));
    progress.show();
    QCoreApplication::processEvents();
    if (alive.isNull())
        return;
    GuiInterruptCbk callback(&progress);
    const QString postcode = m_PostcodeLineEdit->text().trimmed();
    const QString criteria = tr("Postcode") + QStringLiteral("='") + postcode + QStringLiteral("'");
    const std::wstring category = QString::fromLatin1(kAreaCategory).toStdWString();
    const QString name = tr("Postcode area");
    m_pDbs->showStatusBarMessage(tr("Searching category \"%1\"").arg(name), QString(), -1);

    const auto id = static_cast<unsigned>(m_pDbs->searchInit(category, "D"));
    m_pDbs->searchSetModifier(id, false);
    m_pDbs->searchSetPropertyValue(id, L"NAME", postcode.toStdWString());
    m_pDbs->searchSetMaps(id, sheets);
    QPointer<ResultQueryTab> tab;
    bool tabMade = false;
    QStringList values;
    QString uoid;
    bool first = true;
    while (!progress.wasCanceled() && m_pDbs->searchFetch(id, values, uoid, &callback)) {
        QCoreApplication::processEvents();
        if (alive.isNull())
            return;
        if (!tabMade) {
            tab = m_pDbs->createResultsTab();
            tabMade = true;
        }
        if (tab.isNull())
            break;
        // The category has to be in the tab once, before its first row.
        if (first) {
            tab->addCategory(category, name.toStdWString(), name.toStdWString(),
                             m_pDbs->categoryOutputColumns(category, false),
                             m_pDbs->categoryOutputColumnsNames(category, false), m_pDbs->getMaxSearchResults(),
                             m_pDbs->categoryUOIDColumns(category));
            first = false;
        }
        if (!tab->addRow(category, values, uoid))
            break;
    }
    m_pDbs->searchFree(id);
    // Events may delete the panel here as well, and the calls below reach the subsystem through
    // its m_pDbs.
    QCoreApplication::processEvents();
    if (alive.isNull())
        return;
    m_pDbs->searchDeleteAllEngines();
    m_pDbs->showStatusBarMessage(tr("Search finished"), QString(), -1);
    if (!tab.isNull())
        tab->finishSearch(criteria);
    else
        bss::AnApplication::messageInformation(tr("Search results"), tr("No database record matched your criteria"),
                                               QMessageBox::Ok);
    progress.close();
}
