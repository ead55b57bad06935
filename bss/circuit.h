#pragma once

// A circuit is one named feature of the circuit document: it creates the feature's subsystems
// from their plug-in libraries and connects signals to slots between objects found by name.
// Names resolve to the actions and action groups of the circuit's action holder, then to the
// objects registered under them in every circuit alive (subsystems created by a circuit, and the
// program's own objects registered with connectExternalObject). Every wire of every circuit
// follows every object of every circuit, so wires cross circuits and a registration made later
// brings the wires that name it to life.
//
//   <root>
//     <feature><id>NAME</id>
//       <subsystem><id>ID</id><lib>FILE</lib>[<count>N</count>]</subsystem>
//       <connection><sender/><signal/>[<allow_only/>...]{<receiver/><slot/>}...</connection>
//     </feature>
//     <wires> subsystem and connection elements of the circuit without a name </wires>
//   </root>
//
// Qt calls the slots of one signal in the order they were connected, so the order of
// construction matters: wires are read first (a malformed connection fails before anything is
// created), then each subsystem is created and its wires connected, then the circuit's own wires
// between objects it did not create. Circuits are deleted in reverse order of creation.

#include "common/rovenna_export.h"

#include <QList>
#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <vector>

namespace beacon {
class Doc;
class ROperator;
} // namespace beacon
namespace bss {
class ASubsystem;
class AnApplication;
} // namespace bss

namespace app {

class ActionHolder;
class Wire;

class ROVENNA_EXPORT Circuit : public QObject {
    Q_OBJECT

public:
    // Builds the feature of that name (the "wires" element for an empty name). Library names
    // are plain file names looked up in the library directory, or in the program's folder when
    // it is empty. Throws velm::exception; a circuit that fails leaves nothing behind.
    Circuit(bss::AnApplication& application, beacon::Doc* document, const QString& name, const ActionHolder* holder,
            const QString& libraryDirectory);
    // Frees its subsystems, delivers the events posted so far, lets go of the outside objects,
    // destroys the subsystems and disconnects its remaining wires.
    ~Circuit() override;

    // Registers an object of the caller's under a name and connects every wire that names it.
    void connectExternalObject(const QString& name, QObject* object);
    // Undoes connectExternalObject; an object this circuit does not hold changes nothing.
    void disconnectExternalObject(QObject* object);

    // Every registered subsystem: circuits in order of creation, names in order, registration order.
    static QList<bss::ASubsystem*> getAllSubsystems();
    void freeSubsystems();
    // True when every wire of this circuit has connected at least one pair.
    bool checkAllWiresConnected() const;

    // The circuits alive, in order of creation.
    static const QList<Circuit*>& circuits() { return m_circuits; }

public slots:
    void objectDestroyed(QObject* object);

protected:
    void readWires(beacon::Doc* document, const QString& name);
    void createInternalSubsystems(bss::AnApplication& application, beacon::Doc* document, const QString& name);
    void connectObjectWires(QObject& object, const QString& name, bool connect);
    void connectOtherCircuitWires(bool connect);
    QList<QObject*> getObjectsToConnect(const QString& name) const;
    void setSubsystemWireAllowedNames(QObject& object, const Wire& wire);

private:
    struct Entry {
        QList<QObject*> objects; // in registration order
        bool internal = false;   // created by this circuit
    };
    using Entries = std::map<QString, Entry>; // ordered by name

    void tearDown() noexcept;
    // The objects of the internal (or outside) entries, entries in name order.
    QList<QObject*> registered(bool internal) const;
    Entries::iterator entryHolding(const QObject* object);

    static QList<Circuit*> m_circuits;

    QString m_libraryDirectory;
    const ActionHolder* m_pHolder;
    std::vector<std::unique_ptr<Wire>> m_wires;
    Entries m_objects;
};

} // namespace app
