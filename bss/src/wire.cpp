#include "bss/wire.h"

#include <QObject>

namespace app {

namespace {

// Qt's codes in front of a signature: "2" for a signal, "1" for a slot.
QByteArray coded(char code, const QString& signature)
{
    return code + signature.toLatin1();
}

} // namespace

Wire::Wire(const QString& sender, const QString& signal, const QString& receiver, const QString& slot,
           const QStringList& allowOnly)
    : m_sender(sender), m_signal(signal), m_receiver(receiver), m_slot(slot), m_allowOnly(allowOnly)
{
}

void Wire::connectPair(QObject* sender, QObject* receiver)
{
    const Pair pair(sender, receiver);
    if (m_pairs.contains(pair))
        return;
    QObject::connect(sender, coded('2', m_signal).constData(), receiver, coded('1', m_slot).constData(),
                     Qt::AutoConnection);
    m_pairs.append(pair);
}

void Wire::disconnectPair(QObject* sender, QObject* receiver)
{
    const Pair pair(sender, receiver);
    if (!m_pairs.removeOne(pair))
        return;
    QObject::disconnect(sender, coded('2', m_signal).constData(), receiver, coded('1', m_slot).constData());
}

void Wire::dropObject(const QObject* object)
{
    m_pairs.removeIf([object](const Pair& pair) { return pair.first == object || pair.second == object; });
}

} // namespace app
