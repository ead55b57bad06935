// A plug-in library built only for the tests: subsystems that write down what reaches them.
// Every call lands in the object's "calls" property; creation, free and destruction also land,
// in order, in the "journal" property of the Qt application object, so that tests see the
// order across objects. Built three times: complete, without createSys, without destroySys.

#include "bss/a_subsystem.h"

#include <QCoreApplication>
#include <QStringList>
#include <QVariant>

#include <cstring>

namespace {

void journal(const QString& line)
{
    QCoreApplication* application = QCoreApplication::instance();
    application->setProperty("journal", application->property("journal").toStringList() << line);
}

class Probe : public bss::ASubsystem {
    Q_OBJECT
    Q_PROPERTY(QStringList calls READ calls)

public:
    explicit Probe(bss::AnApplication& application) : ASubsystem(application) {}
    ~Probe() override { journal("destroyed " + objectName()); }

    QStringList calls() const { return m_calls; }

    void free() override
    {
        journal("free " + objectName());
        ASubsystem::free();
    }

signals:
    void ping(QString text);

public slots:
    void emitPing(const QString& text) { emit ping(text); }
    void onPing(const QString& text)
    {
        m_calls << "ping " + text;
        journal("ping " + objectName() + " " + text);
    }
    // Takes a sender's name: acts only on names a wire allowed for this slot.
    void onNamed(const QString& name)
    {
        if (isNameAllowed(name, "onNamed(const QString&)"))
            m_calls << "named " + name;
    }

private:
    QStringList m_calls;
};

} // namespace

extern "C" {

#ifndef PROBE_WITHOUT_CREATOR
bss::ASubsystem* createSys(const char* id, bss::AnApplication* application)
{
    for (const char* offered : {"PROBE", "ECHO", "ALPHA", "ZULU"}) {
        if (std::strcmp(id, offered) == 0)
            return new Probe(*application);
    }
    return nullptr;
}
#endif

#ifndef PROBE_WITHOUT_DESTROYER
void destroySys(bss::ASubsystem* subsystem)
{
    delete subsystem;
}
#endif
}

#include "probe.moc"
