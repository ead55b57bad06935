#pragma once

// The find subsystem ("FINDSYS"): named search areas that other plug-ins use to narrow their
// searches. An area is a route corridor (a polyline, type 3) or an area of polygons (type 4, or
// the data meaning of the first map entity it was made from); ids count up from 1 and are never
// reused. It answers whether entities or points lie in an area, which map sheets an area covers
// and which entities of a category lie in it; it turns a shape drawn for the requester "FNDSYS"
// into the area "User polygon" with a user object of its area profile; and it forwards
// nearest-entity questions to the map's entity finder.
//
// Its query slots answer through reference arguments, so circuits connect them directly. Errors
// of the map data are logged and never leave a slot; what was written before stays.

#include "plugins/mapview/chartpane_export.h"

#include "bss/a_subsystem.h"
#include "bss/map_signal_types.h"
#include "common/geometry/vector_c.h"
#include "common/geometry/vector_find_set.h"
#include "magma/find_processor.h"
#include "profiles/profile_templates.h"
#include "profiles/user_entity_area_profile.h"

#include <QMap>
#include <QString>

#include <memory>

class FindSys;
class MpvMeatHolder;

class CHARTPANE_EXPORT FindShape {
public:
    enum Type : int { RouteCorridor = 3, Area = 4 };

    FindShape(FindSys& owner, const QString& name, int type) : m_owner(owner), m_name(name), m_type(type) {}

    const QString& name() const { return m_name; }
    int type() const { return m_type; }
    bool isEmpty() const { return m_geometry.empty(); }
    geometry::VectorFindSet& geometry() { return m_geometry; }
    const geometry::VectorFindSet& geometry() const { return m_geometry; }

    bool contains(const TmPoint<int>& point) const;
    bool contains(const magma::MpvData& entity) const;

private:
    FindSys& m_owner;
    QString m_name;
    int m_type;
    geometry::VectorFindSet m_geometry;
};

class CHARTPANE_EXPORT FindSys : public bss::ASubsystem {
    Q_OBJECT

public:
    using AreaProfile = UfoProfile<UserEntityAreaProfile, FindSys>;

    explicit FindSys(bss::AnApplication& application);
    ~FindSys() override;

    void init() override;
    void free() override;

    // The maximum search distance in milliseconds of arc at the latitude, averaged between the
    // north-south and the east-west scale.
    int averageGeoDistance(int latitude) const;

    double maxDistance() const { return m_maxDistance; }
    void setCoverageCategory(int category) { m_coverageCategory = category; }
    const QMap<unsigned, FindShape*>& areas() const { return m_areas; }
    AreaProfile* areaProfile() const { return m_pProfile.get(); }
    unsigned userPolygonId() const { return m_userPolygonId; }

signals:
    void cbkSynchroniseData(MpvMeatHolder*& pMh);
    void newSearchArea(QString areaName, uint areaId);
    void destroySearchArea(uint areaId);
    void descriptRoute(QString routeName, vector<Point32bit>& coordinates);
    void userObjectChanged(const string& profileName, uint userObjectID, bool bAdded, bool bDeleted);
    void userObjectsChanged(UserEntityCoreProfile* pProfile);

public slots:
    void xmlDocumentsChanged(bool acmChanged, bool sfsChanged, bool mapChanged) override;
    void cbkFindNearest(Point32bit place, uint idCategory, uint idxModel, uint howMany, uint howFar,
                        vector<MpvDistance>& found);
    virtual void cbkEntitiesMultiple(vector<Point32bit> places, uint idCategory, uint idxModel, uint howFar,
                                     vector<MpvDistance>& found);
    virtual void cbkDataMeaning(uint idCategory, uint& entityType);
    virtual void registerSearchAreas(QString areaName, vector<MpvIds> entities);
    virtual void shapeCreated(QString name, geometry::VectorC selection, QString type);
    virtual void userObjectDeleted(string profileName, uint userObjectID, bool bAdded, bool bDeleted);
    virtual void isInArea(uint areaId, vector<Point32bit> positions, vector<bool>& tests);
    virtual void isInArea(uint areaId, vector<MpvIds> entities, vector<bool>& tests);
    virtual void getCoveredPolygonMapIds(uint areaId, vector<uint>& mapIds);
    virtual void newRoute(QString routeName);
    virtual void routeDeleted(QString routeName);
    virtual void registerSearchRoute(QString areaName, QString routeName, uint distance);
    virtual void retrieveFromArea(uint areaId, uint idCategory, vector<MpvPosition>& entities);

private:
    magma::FindProcessor& finder() const;
    // The first area, in id order, of that name; null when none.
    FindShape* _findArea(const QString& name) const;
    unsigned _findAreaId(const QString& name) const;
    // A new area under the next id, announced.
    FindShape* _newArea(const QString& name, int type);
    void _deleteArea(unsigned id);
    // A route corridor still without its line fetches it; whether the area now holds data.
    bool _checkArea(FindShape& area);
    // Tests the items whose entry is still false against the area (the vector grows to the items).
    template <typename Item> void _testItems(uint areaId, const vector<Item>& items, vector<bool>& tests);
    bool _contains(const FindShape& area, const TmPoint<int>& position);
    bool _contains(const FindShape& area, const MpvIds& entity);
    void _addPolygonMapIds(const geometry::VectorC& polygon, std::set<unsigned>& sheets);
    static QString userPolygonName();

    QMap<unsigned, FindShape*> m_areas;
    MpvMeatHolder* m_pMeatHolder = nullptr;
    double m_maxDistance = 1000.0;
    int m_coverageCategory = 31;
    unsigned m_nextId = 1;
    unsigned m_userPolygonId = 0;
    std::unique_ptr<AreaProfile> m_pProfile;
};
