#pragma once

// The information subsystem ("TOSSYS"): says what lies under the mouse on the map, and names map
// objects for the other subsystems. A left-click selection or a mouse stop over map entities opens
// a bubble beside the cursor that pages through the entities found there (name, type and
// description of each); the settings page "Bubble" chooses which of the two opens one. Routing, the
// vehicle tracker and the search panel send map ids through their translateMpv signals and get
// back, before the emission returns, the object's name, type, description and database ids, or its
// fields. Names come from the user's own objects in the object store, and from the map database
// through the id converter and the name lookups of the open map.

#include "bss/a_subsystem.h"
#include "infobubble/tos_export.h"
#include "kanagom/map_values.h"
#include "tie_deps/convert.h"
#include "tie_deps/lookup.h"

#include <QPoint>
#include <QPointer>
#include <QStringList>

#include <string>
#include <vector>

// The circuit document spells the entity lists so.
using std::vector;


namespace magma {
class MeatHolder;
}
using MeatHolder = magma::MeatHolder;

namespace kanagom {
class usrObject;
}

namespace tos {

class TosBubble;

class TOS_EXPORT TosSys : public bss::ASubsystem {
    Q_OBJECT
    friend class TosBubble;

public:
    explicit TosSys(bss::AnApplication& application);
    ~TosSys() override;

    void init() override;
    void free() override;

    // Name, type and description of the bubble's entity; empty texts outside the list.
    void entityInfo(int index, QString& name, QString& type, QString& description) const;
    int entityCount() const { return static_cast<int>(m_entities.size() / 3); }
    TosBubble* bubble() const { return m_pBubble; }
    bool clickTrigger() const { return m_clickTrigger; }
    bool overTrigger() const { return m_overTrigger; }
    const QString& naText() const { return m_naText; }

signals:
    void cbkSynchroniseData(MeatHolder*& pMh);
    void copyMouseContextMenu();
    void cbkGetActiveWidget(QWidget*& pWidget);

public slots:
    void xmlDocumentsChanged(bool acmChanged, bool sfsChanged, bool mapChanged) override;
    void tieBaseShutDown() override;
    void getSettingsWidgets() override;
    virtual void viewTouched(const int* params);
    virtual void invoke(vector<MpvIdsEx> entities);
    virtual void invoke(QString richtext, QPoint pos);
    void invoke(QString richtext);
    virtual void invoke(QString type, QString info);
    virtual void mpvLselection(vector<MpvIdsEx> entities);
    virtual void mouseStopInfo(MpvIdsEx entity);
    void translateRtg(RtgIds rtgIds, QStringList& data, QStringList& ids);
    void translateMpv(MpvIds mpvIds, QString& obj_name, QString& obj_type, QString& obj_desc, int& idTyp, int& idObj);
    void translateMpv(MpvIdsEx mpvIds, QString& obj_name, QString& obj_type, QString& obj_desc, int& idTyp,
                      int& idObj);
    void translateMpv(MpvIdsEx mpvIds, QString& obj_type, QStringList& resultFieldNames, QStringList& resultUserNames,
                      QStringList& resultData, int& idTyp, int& idObj);

protected:
    // The database rows of a map entity (appended), through the open map's id converter.
    virtual void entityRows(const MpvIdsEx& entity, std::vector<DbsIds>& rows);
    // Name, type, description and alternative name of a row; false when the row is not found.
    virtual bool rowTexts(const DbsIds& row, std::wstring& name, std::wstring& type, std::wstring& description,
                          std::wstring& alternative);
    // The text id of a row category ("border_area"), its column names and their user names.
    virtual std::wstring categoryId(std::uint32_t category) const;
    virtual std::vector<std::wstring> categoryColumns(std::uint32_t category) const;
    virtual std::vector<std::wstring> categoryNames(std::uint32_t category) const;
    // Every info text of a row, the category's user name first.
    virtual std::vector<std::wstring> rowInfo(const DbsIds& row);
    virtual bool namesReady() const { return m_nameLookup.isInited(); }
    // The user object that owns the entity, from the object store.
    virtual bool findUserObject(const MpvIds& entity, kanagom::usrObject& found) const;

private:
    // Names one entity; the texts and ids as translateMpv gives them.
    void name(const MpvIdsEx& ids, QString& name, QString& type, QString& description, int& idTyp, int& idObj);
    void nameUnguarded(const MpvIdsEx& ids, QString& name, QString& type, QString& description, int& idTyp,
                       int& idObj);
    void fieldsUnguarded(const MpvIdsEx& ids, QString& type, QStringList& names, QStringList& userNames,
                         QStringList& values, int& idTyp, int& idObj);
    // The full ids of an entity of the map data; false without map data or such an entity.
    bool fullIds(const MpvIds& ids, MpvIdsEx& full) const;
    // Opens a bubble over the entity list beside the cursor, in the active map window.
    void openBubble(const QPoint& cursor);
    void deleteBubble();
    void freeNaming();
    void bubbleDestroyed();

    MeatHolder* m_pMeatHolder = nullptr;
    QStringList m_entities;
    QString m_naText;
    bool m_clickTrigger = false;
    bool m_overTrigger = false;
    QPointer<TosBubble> m_pBubble;
    tie_deps::Lookup m_nameLookup;
    tie_deps::Lookup m_infoLookup;
    tie_deps::Convert m_convert;
};

} // namespace tos
