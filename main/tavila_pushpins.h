#pragma once

// The pushpins of the open map ("PUSHPINS" on its circuits): the pushpin profile over the
// application's object store, the ways a pushpin is made (at a point of the map or a postcode,
// at records chosen in the database search, or as a copy of other user objects), the switches
// that show or hide all pushpins, their names and their descriptions, and the saving of the
// pushpins and the switches when the map closes and their loading when it opens.
//
// The switches live under "/APP" as "pushpinsvisible", "pushpinnamesvisible" and
// "pushpindecriptionsvisible" (spelled so), 1 or 0; the pushpins in the table "pushpin" of the
// user's data folder.

#include "bss/block_state.h"
#include "common/tm_point.h"
#include "main/pushpin_profile.h"
#include "profiles/profile_templates.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace tavila {

// Signal texts name these types without their namespace, as the peers do.
using std::string;
using std::vector;

class TavilaMap;

class TavilaPushpins : public QObject {
    Q_OBJECT

public:
    using Profile = UfoProfile<PushpinProfile, TavilaPushpins>;

    explicit TavilaPushpins(TavilaMap* map);
    ~TavilaPushpins() override;

    // The switches from the settings, then the saved pushpins.
    void loadPushpins();
    // The switches into the settings, and the pushpins when user data are to be saved.
    void savePushpins();

    Profile* profile() const { return m_profile.get(); }
    // The packed archive of pushpin pictures, addressed as a folder (ending in a separator).
    const QString& picturesFolder() const { return m_picturesFolder; }
    bool pushpinsShown() const { return m_pushpinsShown; }
    bool namesShown() const { return m_namesShown; }
    bool descriptionsShown() const { return m_descriptionsShown; }

    // Makes a pushpin at the point; false when the object could not be made (logged).
    bool createPushpin(const Point32bit& position, const QString& name, const QString& description,
                       const QString& iconPath);

signals:
    void pushpinsVisible(bool bVisible);
    void pushpinsNamesVisible(bool bVisible);
    void pushpinsDescriptionsVisible(bool bVisible);
    void setBlockState(BlockState state);
    void userObjectChanged(const string& profileName, uint userObjectID, bool bAdded, bool bDeleted);
    void userObjectsChanged(UserEntityCoreProfile* pProfile);
    void newUserObjectsCopyMenu(QString actionListName);

public slots:
    void addPushpin(QString wireName, Point32bit position);
    void addPushpin(QString wireName, QStringList objectsNames, vector<uint> dbsObjectsData);
    void copyAsPushpin();
    void showPushpins(bool bShow);
    void showPushpins();
    void showNames(bool bShow);
    void showNames();
    void showDescriptions(bool bShow);
    void showDescriptions();
    void getUserObjectsCopyMenus();

private:
    // The folder the pushpins are saved in.
    std::wstring storeFolder() const;
    // Applies the profile action to every pushpin with the map's drawing held meanwhile.
    void applyToAll(const char* action, bool& flag, bool value);

    TavilaMap* m_pMap;
    std::unique_ptr<Profile> m_profile;
    QString m_picturesFolder;
    bool m_pushpinsShown = true;
    bool m_namesShown = true;
    bool m_descriptionsShown = false;
};

} // namespace tavila
