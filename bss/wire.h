#pragma once

// One connection of the circuit document: sender name, signal, receiver name, slot and the
// allow_only names. A wire remembers every pair of objects it has connected, so that it never
// connects a pair twice and disconnects exactly what it connected. Signatures are passed to Qt
// as written (Qt normalises them), with Qt's signal and slot codes in front.

#include "common/rovenna_export.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

class QObject;

namespace app {

class ROVENNA_EXPORT Wire {
public:
    Wire(const QString& sender, const QString& signal, const QString& receiver, const QString& slot,
         const QStringList& allowOnly);

    const QString& senderName() const { return m_sender; }
    const QString& signalSignature() const { return m_signal; }
    const QString& receiverName() const { return m_receiver; }
    const QString& slotSignature() const { return m_slot; }
    const QStringList& allowOnly() const { return m_allowOnly; }

    // A pair counts as connected even when Qt refused it (Qt logs why).
    void connectPair(QObject* sender, QObject* receiver);
    void disconnectPair(QObject* sender, QObject* receiver);
    // Forgets every pair that holds the object (which is being destroyed).
    void dropObject(const QObject* object);
    bool hasPairs() const { return !m_pairs.isEmpty(); }

private:
    using Pair = std::pair<QObject*, QObject*>;

    QString m_sender;
    QString m_signal;
    QString m_receiver;
    QString m_slot;
    QList<Pair> m_pairs;
    QStringList m_allowOnly;
};

} // namespace app
