/*
 * Holds the values that vehicles and groups share, each read and written under a mutex of its own,
 * so a reader gets a whole value but no joint snapshot of several. Other threads raise and lower
 * the deletion count around their use of an object, and deleteVehiclesClass refuses while that
 * count is not zero. Assignment goes through the getters and setters, so it never holds a mutex of
 * both objects at once.
 */
#include "vehicles/a_vehicles_base.h"

#include "beacon/doc.h"
#include "common/log_file.h"

namespace vehicles {

using synchronisation::MutexLocker;

AVehiclesBase::AVehiclesBase(VehiclesGroup* parentGroup, const std::wstring& name, beacon::Doc* vehiclesXmlDoc,
                             const std::wstring& vhlFilesRootPath)
    : m_pParentGroup(parentGroup), m_pVehiclesXmlDoc(vehiclesXmlDoc), m_name(name), m_vhlFilesRootPath(vhlFilesRootPath)
{
}

AVehiclesBase::~AVehiclesBase() = default;

// The document and the parent group are copied as pointers, so both objects then refer to the same
// ones. The deletion count is left out, since it counts the holders of this object and not of the
// other.
AVehiclesBase& AVehiclesBase::operator=(const AVehiclesBase& other)
{
    if (this != &other) {
        setName(other.name());
        setVhlFilesRootPath(other.vhlFilesRootPath());
        setParentGroup(other.parentGroup());
        setVehiclesXmlDoc(other.vehiclesXmlDoc());
    }
    return *this;
}

void AVehiclesBase::setParentGroup(VehiclesGroup* group)
{
    MutexLocker locker(m_parentMutex);
    m_pParentGroup = group;
}

VehiclesGroup* AVehiclesBase::parentGroup() const
{
    MutexLocker locker(m_parentMutex);
    return m_pParentGroup;
}

void AVehiclesBase::setName(const std::wstring& name)
{
    MutexLocker locker(m_nameMutex);
    m_name = name;
}

std::wstring AVehiclesBase::name() const
{
    MutexLocker locker(m_nameMutex);
    return m_name;
}

std::wstring AVehiclesBase::vhlFilesRootPath() const
{
    MutexLocker locker(m_rootPathMutex);
    return m_vhlFilesRootPath;
}

void AVehiclesBase::setVhlFilesRootPath(const std::wstring& path)
{
    MutexLocker locker(m_rootPathMutex);
    m_vhlFilesRootPath = path;
}

beacon::Doc* AVehiclesBase::vehiclesXmlDoc() const
{
    MutexLocker locker(m_docMutex);
    return m_pVehiclesXmlDoc;
}

void AVehiclesBase::setVehiclesXmlDoc(beacon::Doc* doc)
{
    MutexLocker locker(m_docMutex);
    m_pVehiclesXmlDoc = doc;
}

// Deleting and clearing under one lock means vehiclesXmlDoc hands out either the old pointer or
// null. A second call deletes null, which does nothing.
void AVehiclesBase::deleteVehiclesXmlDoc()
{
    MutexLocker locker(m_docMutex);
    delete m_pVehiclesXmlDoc;
    m_pVehiclesXmlDoc = nullptr;
}

void AVehiclesBase::lockDeletion()
{
    MutexLocker locker(m_deletionMutex);
    ++m_deletionLock;
}

void AVehiclesBase::unlockDeletion()
{
    MutexLocker locker(m_deletionMutex);
    // Lowering an unsigned 0 would wrap to its largest value and keep the object from being
    // deleted.
    if (m_deletionLock == 0) {
        g_log.error(false, L"Deletion lock of '%ls' released more often than it was raised.", name().c_str());
        return;
    }
    --m_deletionLock;
}

bool AVehiclesBase::deletionLocked() const
{
    MutexLocker locker(m_deletionMutex);
    return m_deletionLock != 0;
}

bool AVehiclesBase::deleteVehiclesClass(const AVehiclesBase* object)
{
    if (!object)
        return false;
    // Checked under the mutex, deleted after it is released: a mutex must not be destroyed while
    // it is held. Objects are deleted in the GUI thread only, and the locks other threads raise
    // come from objects that this thread made.
    if (object->deletionLocked())
        return false;
    // The destructor is virtual, so the derived part goes too.
    delete object;
    return true;
}

} // namespace vehicles
