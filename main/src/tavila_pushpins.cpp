/*
 * Keeps the user's pushpins of one map in a profile of their own and turns wire signals, dialogs
 * and selected user objects into new pushpins. Creation goes through a user-object constructor
 * inside runReported, with an icon taken from TavilaPushpinDlg. Three flags hold whether pushpins,
 * names and descriptions are shown; applyToAll changes a flag and the existing pushpins together,
 * and new pushpins copy the two label flags. loadPushpins fills the flags and the profile, and
 * savePushpins writes them back, so saving before loading would store whatever the flags held at
 * construction.
 */
#include "main/tavila_pushpins.h"

#include "atlas/atlas_composer.h"
#include "beacon/r_operator.h"
#include "beacon/rwb_operator.h"
#include "bss/an_application.h"
#include "bss/user_objects_actions.h"
#include "common/filedriver/file_op.h"
#include "common/geometry/vector_c.h"
#include "kanagom/usr_object_loose.h"
#include "main/program_report.h"
#include "main/prompts.h"
#include "main/tavila_map.h"
#include "main/tavila_pushpin_dlg.h"

#include <QApplication>

using filedriver::FileOp;
using filedriver::FilePath;

namespace tavila {

namespace {

// Runs the redraw bracket of the map views around a change of many pushpins.
struct DrawingHeld {
    // The closing signal comes from the destructor, so the views are released even when the work
    // in between leaves by an exception. The guard must be a named local: a temporary would end
    // the bracket at once.
    explicit DrawingHeld(TavilaPushpins& pushpins) : m_pushpins(pushpins) { emit m_pushpins.setBlockState(33); }
    ~DrawingHeld() { emit m_pushpins.setBlockState(32); }
    TavilaPushpins& m_pushpins;
};

// A switch under "/APP" is on only when it holds 1; a missing one keeps its initial value, so a
// settings document without them does not stop every map opening.
bool readSwitch(const beacon::ROperator& app, const wchar_t* key, bool initial)
{
    return app.read(key, initial ? 1 : 0, std::nothrow) == 1;
}

// The point of a user object copied as a pushpin; the invalid point when it has none.
TmPoint<int> pointOf(const kanagom::usrObject& object)
{
    // The attributes are tried in a fixed order and the first match wins. A lone longitude or
    // latitude is not enough and falls through to position, then to coordinates, where a shape is
    // reduced to its centre of mass.
    if (object.attrExists("longitude") && object.attrExists("latitude"))
        return TmPoint<int>(user_entity::read(&object, "longitude", 0), user_entity::read(&object, "latitude", 0));
    if (object.attrExists("position"))
        return user_entity::read(&object, "position", TmPoint<int>(0, 0));
    if (object.attrExists("coordinates")) {
        const std::vector<TmPoint<int>>& points = object.attrc("coordinates").coordArray();
        return geometry::VectorC(points.data(), static_cast<unsigned>(points.size())).centerOfMass();
    }
    // Callers must test for this value: copyAsPushpin leaves out an object that has no usable
    // place.
    return TmPoint<int>::invalid();
}

std::wstring textOf(const kanagom::usrObject& object, const char* name)
{
    return user_entity::read(&object, name, std::wstring());
}

} // namespace

TavilaPushpins::TavilaPushpins(TavilaMap* map) : m_pMap(map)
{
    bss::AnApplication& app = map->app();
    m_profile = std::make_unique<Profile>(this, app.tube(), map->highlightsProfile());
    m_profile->setUserName(tr("Pushpins").toStdWString());
    // Without an atlas the pictures folder stays unset, and the dialogs are then given that unset
    // folder. The name sign.mca only serves to form a path whose directory part is kept.
    if (AtlasComposer* atlas = app.atlasComposer()) {
        const FilePath archive = FilePath(atlas->item(L"images")).completeDirectoryName() + L"sign.mca";
        m_picturesFolder = QString::fromStdWString(archive.completeDirectoryName());
    }
    // Signals reach only the connections that exist when they are emitted. A view connected after
    // construction learns the states from loadPushpins, which emits all three again from the
    // settings.
    emit pushpinsVisible(true);
    emit pushpinsNamesVisible(true);
    emit pushpinsDescriptionsVisible(false);
}

TavilaPushpins::~TavilaPushpins() = default;

std::wstring TavilaPushpins::storeFolder() const
{
    // With no atlas an empty path goes to userDataPath. Loading and saving both take the folder
    // from here, so they cannot drift apart.
    AtlasComposer* atlas = m_pMap->app().atlasComposer();
    return FileOp::userDataPath(FilePath(atlas ? atlas->item(L"dbsearch_user") : std::wstring()), true);
}

// Saving and loading

void TavilaPushpins::loadPushpins()
{
    // The two label flags are set before the profile is loaded and the visibility flag after it.
    // userObjectsChanged is emitted only when the profile reports a successful load, while the
    // three visibility signals go out in either case.
    const beacon::ROperator app(m_pMap->app().sfsDoc(), L"/APP");
    m_namesShown = readSwitch(app, L"pushpinnamesvisible", true);
    emit pushpinsNamesVisible(m_namesShown);
    // This spelling of the key is also the one savePushpins writes. Changing it in one place alone
    // would make the stored choice fall back to off at each load.
    m_descriptionsShown = readSwitch(app, L"pushpindecriptionsvisible", false);
    emit pushpinsDescriptionsVisible(m_descriptionsShown);
    if (m_profile->load(storeFolder()))
        emit userObjectsChanged(m_profile.get());
    m_pushpinsShown = readSwitch(app, L"pushpinsvisible", true);
    emit pushpinsVisible(m_pushpinsShown);
}

void TavilaPushpins::savePushpins()
{
    // With no base path given, the keys below are written out in full from the root, whereas
    // loadPushpins reads the same values relative to /APP.
    beacon::RWBOperator root(m_pMap->app().sfsDoc(), nullptr);
    root.write(L"/APP/pushpinsvisible", m_pushpinsShown ? 1 : 0);
    root.write(L"/APP/pushpinnamesvisible", m_namesShown ? 1 : 0);
    root.write(L"/APP/pushpindecriptionsvisible", m_descriptionsShown ? 1 : 0);
    // The three switches go into the settings document in any case; only the pushpins themselves
    // depend on the user's choice to save user data.
    if (m_pMap->app().shouldSaveUserData())
        m_profile->save(storeFolder());
}

// Making pushpins

bool TavilaPushpins::createPushpin(const Point32bit& position, const QString& name, const QString& description,
                                   const QString& iconPath)
{
    // Returns what runReported makes of the attempt. The wide strings are named locals because the
    // constructor receives bare pointers into them, which must stay valid for the whole call.
    return runReported([&] {
        const std::wstring wideName = name.toStdWString();
        const std::wstring wideDescription = description.toStdWString();
        const std::wstring widePath = iconPath.toStdWString();
        // The arguments run as name, type and value, closed by a null pointer of type const char*.
        // The position is the exception, with two values, y before x; swapping them would mirror
        // the place. The flags are widened to int for the same list, and new pushpins take over
        // the label state now in force.
        const kanagom::usrObject made(m_profile.get(), "name", kanagom::atWstring, wideName.c_str(), "description",
                                      kanagom::atWstring, wideDescription.c_str(), "position", kanagom::atCoord,
                                      position.y, position.x, "icon_file_path", kanagom::atFilePath,
                                      widePath.c_str(), "label_contains_name", kanagom::atBool, int(m_namesShown),
                                      "label_contains_description", kanagom::atBool, int(m_descriptionsShown),
                                      static_cast<const char*>(nullptr));
    });
}

void TavilaPushpins::addPushpin(QString wireName, Point32bit position)
{
    // Other wire names are ignored, so the slot can share a signal with different receivers.
    if (wireName != QLatin1String("mpvAddPushpin") && wireName != QLatin1String("setPushpinPostcode"))
        return;
    TavilaPushpinDlg dialog(QApplication::activeWindow(), m_picturesFolder);
    if (prompts().dialog(dialog) == QDialog::Accepted)
        createPushpin(position, dialog.name(), dialog.description(), dialog.iconPath());
}

void TavilaPushpins::addPushpin(QString wireName, QStringList objectsNames, vector<uint> dbsObjectsData)
{
    if (wireName != QLatin1String("setPushpinDBS"))
        return;
    TavilaPushpinDlg dialog(QApplication::activeWindow(), m_picturesFolder);
    // Name and description are locked because each record brings its own name and gets an empty
    // description. Only the icon chosen here is used, and it applies to every record.
    dialog.m_nameLineEdit->setEnabled(false);
    dialog.m_descriptionLineEdit->setEnabled(false);
    if (prompts().dialog(dialog) != QDialog::Accepted)
        return;
    const std::wstring iconPath = dialog.iconPath().toStdWString();
    // Each record is three values (a remainder is ignored): its sheet's low 16 bits, its row, and
    // its category's low 16 bits.
    for (std::size_t i = 0; i + 3 <= dbsObjectsData.size(); i += 3) {
        // The constructor takes the category first, then sheet and row, which differs from the
        // order in the list. The mask keeps the low half only: 0x12345 becomes 0x2345.
        DbsIds record(static_cast<std::uint16_t>(dbsObjectsData[i + 2] & 0xFFFF),
                      static_cast<std::uint16_t>(dbsObjectsData[i] & 0xFFFF), dbsObjectsData[i + 1]);
        // Names are matched by record number: the record at i = 6 takes name 2. When there are
        // fewer names than records, the remaining ones get an empty name.
        const std::wstring name = i / 3 < std::size_t(objectsNames.size()) ? objectsNames[qsizetype(i / 3)].toStdWString()
                                                                        : std::wstring();
        // The result is not looked at, so the loop goes on to the next record whatever runReported
        // returns. The pointer to record is valid only within this pass.
        runReported([&] {
            const kanagom::usrObject made(m_profile.get(), "name", kanagom::atWstring, name.c_str(), "description",
                                          kanagom::atWstring, L"", "conversion", kanagom::atString, "dbs2mpv",
                                          "source_dbs_data", kanagom::atDbsIds, &record, "icon_file_path",
                                          kanagom::atFilePath, iconPath.c_str(), "label_contains_name",
                                          kanagom::atBool, int(m_namesShown), "label_contains_description",
                                          kanagom::atBool, int(m_descriptionsShown),
                                          static_cast<const char*>(nullptr));
        });
    }
}

void TavilaPushpins::copyAsPushpin()
{
    bss::UserObjectsActions* actions = m_pMap->app().userObjectsActions();
    if (!actions)
        return;
    // The selection is copied before the dialog opens, so the loop below works on the objects
    // chosen at that moment.
    const std::vector<kanagom::usrObject> selection = actions->selectedUserObjects();
    TavilaPushpinDlg dialog(QApplication::activeWindow(), m_picturesFolder);
    // Only a single object can fill the text fields. For several, one common text would make no
    // sense, so the fields are locked and just the icon is asked for.
    if (selection.size() == 1) {
        dialog.m_nameLineEdit->setText(QString::fromStdWString(textOf(selection.front(), "name")));
        dialog.m_descriptionLineEdit->setText(QString::fromStdWString(textOf(selection.front(), "description")));
    } else {
        dialog.m_nameLineEdit->setEnabled(false);
        dialog.m_descriptionLineEdit->setEnabled(false);
    }
    if (prompts().dialog(dialog) != QDialog::Accepted)
        return;
    for (const kanagom::usrObject& object : selection) {
        const TmPoint<int> point = pointOf(object);
        if (point == TmPoint<int>::invalid())
            continue;
        const std::wstring name = textOf(object, "name");
        const std::wstring description = textOf(object, "description");
        createPushpin(point, name.empty() ? dialog.name() : QString::fromStdWString(name),
                      description.empty() ? dialog.description() : QString::fromStdWString(description),
                      dialog.iconPath());
    }
}

void TavilaPushpins::getUserObjectsCopyMenus()
{
    bss::UserObjectsActions* actions = m_pMap->app().userObjectsActions();
    if (!actions || actions->selectedUserObjects().empty())
        return;
    const kanagom::usrObject& first = actions->selectedUserObjects().front();
    // The first selected object alone decides: if it is already a pushpin, no copy menu is
    // offered, even when others follow it.
    if (user_entity::read(&first, "_profile", std::string()) != "pushpin")
        emit newUserObjectsCopyMenu(QStringLiteral("PUSHPINSCTX"));
}

// Display switches

void TavilaPushpins::applyToAll(const char* action, bool& flag, bool value)
{
    // Declared before the work so that it is destroyed last: the redraw bracket also encloses
    // userObjectsChanged.
    const DrawingHeld held(*this);
    runReported([&] {
        kanagom::usrObjectLoose filter;
        // The filter limits the action to objects of this profile; without it the tube would be
        // asked to apply the action to other profiles' objects too.
        filter.attr("_profile") = m_profile->name().c_str();
        m_pMap->app().tube()->apply(filter, action, nullptr);
        // Set only after apply has returned. If apply throws, the flag keeps its old value and
        // savePushpins does not store a state that was never reached.
        flag = value;
        emit userObjectsChanged(m_profile.get());
    });
}

void TavilaPushpins::showPushpins(bool bShow)
{
    applyToAll(bShow ? "show" : "hide", m_pushpinsShown, bShow);
}

// The form without an argument can only switch on; switching off needs the bool overload. The same
// holds for names and descriptions.
void TavilaPushpins::showPushpins()
{
    showPushpins(true);
}

void TavilaPushpins::showNames(bool bShow)
{
    applyToAll(bShow ? "show_name" : "hide_name", m_namesShown, bShow);
}

void TavilaPushpins::showNames()
{
    showNames(true);
}

void TavilaPushpins::showDescriptions(bool bShow)
{
    applyToAll(bShow ? "show_description" : "hide_description", m_descriptionsShown, bShow);
}

void TavilaPushpins::showDescriptions()
{
    showDescriptions(true);
}

} // namespace tavila
