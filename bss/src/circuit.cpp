#include "bss/circuit.h"

#include "app/action_holder.h"
#include "beacon/r_operator.h"
#include "bss/a_subsystem.h"
#include "bss/wire.h"
#include "common/exception.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>

#include <new>

namespace app {

QList<Circuit*> Circuit::m_circuits;

namespace {

QString text(const beacon::ROperator& cursor, const wchar_t* path)
{
    return QString::fromStdWString(cursor.read(path));
}

// The text of the element the cursor stands on; "Can't read." when it is empty.
QString text(const beacon::ROperator& cursor)
{
    return QString::fromStdWString(cursor.read());
}

// Destruction goes on past a subsystem that cannot be destroyed: it is reported instead.
void destroyReported(QObject* object) noexcept
{
    try {
        bss::ASubsystem::destroySysFromLib(static_cast<bss::ASubsystem*>(object));
    } catch (const velm::exception& ex) {
        VELM_REPORT_CAUGHT("const velm::exception& ex", ex);
    }
}

// Puts the cursor on the first element of the kind in the circuit's part of the document: the
// first feature whose id is the name exactly, or the first "wires" element for an empty name.
// False when a named feature is missing; a part without such elements leaves the cursor not valid.
bool firstOfFeature(beacon::Doc* document, const QString& name, const wchar_t* kind, beacon::ROperator& cursor)
{
    beacon::ROperator part;
    if (name.isEmpty()) {
        part.init(document, L"/wires");
    } else {
        const std::wstring id = name.toStdWString();
        if (!part.init(document, L"/feature", L"id", id.c_str()))
            return false;
    }
    if (part.isValid())
        cursor.init(part, kind);
    else
        cursor.clean();
    return true;
}

} // namespace

Circuit::Circuit(bss::AnApplication& application, beacon::Doc* document, const QString& name,
                 const ActionHolder* holder, const QString& libraryDirectory)
    : m_libraryDirectory(libraryDirectory), m_pHolder(holder)
{
    m_circuits.append(this);
    try {
        readWires(document, name);
        createInternalSubsystems(application, document, name);
        connectOtherCircuitWires(true);
    } catch (...) {
        tearDown();
        throw;
    }
    setObjectName(name);
}

Circuit::~Circuit()
{
    tearDown();
}

void Circuit::readWires(beacon::Doc* document, const QString& name)
{
    beacon::ROperator connection;
    if (!firstOfFeature(document, name, L"connection", connection))
        VELM_THROW(velm::exception("Circuit::readWires - cannot find feature \"%s\"", name.toUtf8().constData()));
    for (; connection.isValid(); connection.next()) {
        const QString sender = text(connection, L"sender");
        const QString signal = text(connection, L"signal");
        QStringList allowOnly;
        beacon::ROperator cursor;
        for (cursor.init(connection, L"allow_only"); cursor.isValid(); cursor.next())
            allowOnly.append(text(cursor));
        beacon::ROperator receiver;
        beacon::ROperator slot;
        slot.init(connection, L"slot");
        for (receiver.init(connection, L"receiver"); receiver.isValid(); receiver.next()) {
            if (!slot.isValid())
                VELM_THROW(velm::exception("Circuit::readWires - receiver without slot in circuit \"%s\"",
                                           name.toUtf8().constData()));
            m_wires.push_back(std::make_unique<Wire>(sender, signal, text(receiver), text(slot), allowOnly));
            slot.next();
        }
    }
}

void Circuit::createInternalSubsystems(bss::AnApplication& application, beacon::Doc* document, const QString& name)
{
    beacon::ROperator element;
    if (!firstOfFeature(document, name, L"subsystem", element))
        VELM_THROW(velm::exception("Circuit::createInternalSubsystems - cannot find feature \"%s\"",
                                   name.toUtf8().constData()));
    for (; element.isValid(); element.next()) {
        const QString id = text(element, L"id");
        const QString library = text(element, L"lib");
        const int count = element.read(L"count", 1, std::nothrow);
        QList<QObject*> instances;
        try {
            for (int i = 0; i < count; ++i) {
                bss::ASubsystem* subsystem =
                    bss::ASubsystem::createSysFromLib(application, id, m_libraryDirectory, library);
                instances.append(subsystem);
                connect(subsystem, &QObject::destroyed, this, &Circuit::objectDestroyed);
                connectObjectWires(*subsystem, id, true);
            }
        } catch (...) {
            // Not registered yet: the instances made so far go here, not with the circuit.
            for (QObject* made : instances)
                destroyReported(made);
            throw;
        }
        // Registered only now, so instances of one element are wired to each other afterwards.
        if (!instances.isEmpty())
            m_objects[id] = Entry{instances, true};
    }
}

QList<QObject*> Circuit::getObjectsToConnect(const QString& name) const
{
    QList<QObject*> found;
    if (m_pHolder) {
        if (QAction* action = m_pHolder->action(name))
            found.append(action);
        if (QActionGroup* group = m_pHolder->actionGroup(name))
            found.append(group);
        // An action deleted from outside must leave no pair behind either.
        for (const QObject* held : std::as_const(found))
            connect(held, &QObject::destroyed, this, &Circuit::objectDestroyed, Qt::UniqueConnection);
    }
    for (const Circuit* circuit : std::as_const(m_circuits)) {
        const auto entry = circuit->m_objects.find(name);
        if (entry != circuit->m_objects.end())
            found.append(entry->second.objects);
    }
    return found;
}

void Circuit::setSubsystemWireAllowedNames(QObject& object, const Wire& wire)
{
    auto* subsystem = qobject_cast<bss::ASubsystem*>(&object);
    if (!subsystem)
        return;
    for (const QString& name : wire.allowOnly())
        subsystem->setAllowedName(true, name, wire.slotSignature());
}

void Circuit::connectObjectWires(QObject& object, const QString& name, bool connect)
{
    for (const Circuit* circuit : QList<Circuit*>(m_circuits)) {
        for (const auto& wire : circuit->m_wires) {
            if (wire->senderName() == name) {
                for (QObject* receiver : getObjectsToConnect(wire->receiverName())) {
                    if (!connect) {
                        wire->disconnectPair(&object, receiver);
                        continue;
                    }
                    wire->connectPair(&object, receiver);
                    setSubsystemWireAllowedNames(*receiver, *wire);
                }
            }
            if (wire->receiverName() == name) {
                for (QObject* sender : getObjectsToConnect(wire->senderName())) {
                    if (!connect) {
                        wire->disconnectPair(sender, &object);
                        continue;
                    }
                    wire->connectPair(sender, &object);
                    setSubsystemWireAllowedNames(object, *wire);
                }
            }
        }
    }
}

void Circuit::connectOtherCircuitWires(bool connect)
{
    for (const auto& wire : m_wires) {
        const QList<QObject*> receivers = getObjectsToConnect(wire->receiverName());
        for (QObject* sender : getObjectsToConnect(wire->senderName())) {
            for (QObject* receiver : receivers) {
                if (!connect) {
                    wire->disconnectPair(sender, receiver);
                    continue;
                }
                wire->connectPair(sender, receiver);
                setSubsystemWireAllowedNames(*receiver, *wire);
            }
        }
    }
}

void Circuit::connectExternalObject(const QString& name, QObject* object)
{
    Entry& entry = m_objects[name];
    // The circuit destroys what its entries hold: an outside object never joins its subsystems.
    if (entry.internal)
        VELM_THROW(velm::exception("Circuit::connectExternalObject - name \"%s\" belongs to an internal subsystem",
                                   name.toUtf8().constData()));
    entry.objects.append(object);
    connectObjectWires(*object, name, true);
    connect(object, &QObject::destroyed, this, &Circuit::objectDestroyed);
}

Circuit::Entries::iterator Circuit::entryHolding(const QObject* object)
{
    for (auto it = m_objects.begin(); it != m_objects.end(); ++it) {
        if (it->second.objects.contains(object))
            return it;
    }
    return m_objects.end();
}

void Circuit::disconnectExternalObject(QObject* object)
{
    const auto entry = entryHolding(object);
    if (entry == m_objects.end())
        return;
    const QString name = entry->first;
    if (entry->second.internal)
        VELM_THROW(velm::exception("Circuit::disconnectExternalObject - trying to disconnect internal object \"%s\"",
                                   name.toUtf8().constData()));
    entry->second.objects.removeAll(object);
    if (entry->second.objects.isEmpty())
        m_objects.erase(entry);
    connectObjectWires(*object, name, false);
    disconnect(object, &QObject::destroyed, this, &Circuit::objectDestroyed);
}

void Circuit::objectDestroyed(QObject* object)
{
    const auto entry = entryHolding(object);
    if (entry != m_objects.end()) {
        entry->second.objects.removeAll(object);
        if (entry->second.objects.isEmpty())
            m_objects.erase(entry);
    }
    for (const Circuit* circuit : std::as_const(m_circuits)) {
        for (const auto& wire : circuit->m_wires)
            wire->dropObject(object);
    }
}

QList<bss::ASubsystem*> Circuit::getAllSubsystems()
{
    QList<bss::ASubsystem*> all;
    for (const Circuit* circuit : std::as_const(m_circuits)) {
        for (const auto& entry : circuit->m_objects) {
            for (QObject* object : entry.second.objects) {
                if (auto* subsystem = qobject_cast<bss::ASubsystem*>(object))
                    all.append(subsystem);
            }
        }
    }
    return all;
}

void Circuit::freeSubsystems()
{
    for (const auto& entry : m_objects) {
        for (QObject* object : entry.second.objects) {
            if (auto* subsystem = qobject_cast<bss::ASubsystem*>(object))
                subsystem->free();
        }
    }
}

bool Circuit::checkAllWiresConnected() const
{
    return std::all_of(m_wires.cbegin(), m_wires.cend(), [](const auto& wire) { return wire->hasPairs(); });
}

QList<QObject*> Circuit::registered(bool internal) const
{
    QList<QObject*> objects;
    for (const auto& entry : m_objects) {
        if (entry.second.internal == internal)
            objects.append(entry.second.objects);
    }
    return objects;
}

void Circuit::tearDown() noexcept
{
    try {
        for (QObject* object : registered(true))
            static_cast<bss::ASubsystem*>(object)->free();
        // Queued signals reach the subsystems while they still exist.
        QCoreApplication::sendPostedEvents();
        for (QObject* object : registered(false))
            disconnectExternalObject(object);
        // Each destruction reaches objectDestroyed, which empties the registration.
        for (QObject* object : registered(true))
            destroyReported(object);
        connectOtherCircuitWires(false);
    } catch (const velm::exception& ex) {
        VELM_REPORT_CAUGHT("const velm::exception& ex", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
    m_circuits.removeAll(this);
    m_wires.clear();
}

} // namespace app
