#include "bss/a_subsystem.h"

#include "bss/a_map.h"
#include "bss/an_application.h"
#include "common/exception.h"
#include "common/log_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <memory>

namespace bss {

namespace {

using CreateSys = ASubsystem* (*)(const char* id, AnApplication* application);
using DestroySys = void (*)(ASubsystem* subsystem);

// A name from a document may name a file, never a place: no folder part, no way up.
bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QLatin1String("..")) && !name.contains(QChar(0));
}

// The library file in the folder: the name as written, else the name with ".so" added, so a
// document may name the deliverable with or without its file ending. Empty when neither exists.
QString libraryFile(const QString& directory, const QString& library)
{
    // Without the Qt application object the program's folder is unknown; an empty one would
    // stand for the current folder.
    if (!QCoreApplication::instance())
        return QString();
    const QDir programFolder(QCoreApplication::applicationDirPath());
    const QDir folder(directory.isEmpty() ? programFolder.path() : programFolder.filePath(directory));
    for (const QString& candidate : {library, library + QLatin1String(".so")}) {
        const QFileInfo file(folder.filePath(candidate));
        if (file.isFile())
            return file.absoluteFilePath();
    }
    return QString();
}

} // namespace

ASubsystem::ASubsystem(AnApplication& application) : m_app(application) {}

ASubsystem::~ASubsystem() = default;

void ASubsystem::init()
{
    m_initialized = true;
    xmlDocumentsChanged(true, sfsDoc() != nullptr, mapDoc() != nullptr);
}

void ASubsystem::free()
{
    m_allowed.clear();
}

void ASubsystem::setMap(AMap* map)
{
    m_pMap = map;
    mapChanged();
}

void ASubsystem::mapChanged() {}
void ASubsystem::dependencies(QStringList&, QStringList&) {}
void ASubsystem::xmlDocumentsChanged(bool, bool, bool) {}
void ASubsystem::tieBaseShutDown() {}
void ASubsystem::getSettingsWidgets() {}
void ASubsystem::getUserObjectsCopyMenus() {}

beacon::Doc* ASubsystem::sfsDoc() const
{
    return m_app.sfsDoc();
}
beacon::Doc* ASubsystem::cirDoc() const
{
    return m_app.cirDoc();
}
beacon::Doc* ASubsystem::mapDoc() const
{
    return m_pMap ? m_pMap->mapDoc() : nullptr;
}
AtlasComposer& ASubsystem::atlasComposer() const
{
    return *m_app.atlasComposer();
}

void ASubsystem::showStatusBarMessage(const QString& message, const QString& section, int timeout) const
{
    m_app.showStatusBarMessage(message, section, timeout);
}

QString ASubsystem::allowKey(const QString& name, const QString& slot)
{
    QString signature = slot;
    signature.remove(QLatin1Char(' '));
    return name + QLatin1Char('|') + signature;
}

void ASubsystem::setAllowedName(bool allow, const QString& name, const QString& slot)
{
    if (allow)
        m_allowed.insert(allowKey(name, slot));
    else
        m_allowed.remove(allowKey(name, slot));
}

bool ASubsystem::isNameAllowed(const QString& name, const QString& slot) const
{
    return m_allowed.contains(allowKey(name, slot));
}

ASubsystem* ASubsystem::createSysFromLib(AnApplication& application, const QString& id, const QString& directory,
                                         const QString& library)
{
    const QByteArray libraryName = library.toUtf8();
    if (!isPlainFileName(library))
        g_log.error(false, L"ASubsystem::createSysFromLib library name '%hs' is not a plain file name, refused",
                    libraryName.constData());
    const QString file = isPlainFileName(library) ? libraryFile(directory, library) : QString();
    auto loader = std::make_unique<QLibrary>(file);
    if (!file.isEmpty() && !loader->load())
        g_log.error(false, L"ASubsystem::createSysFromLib %hs", loader->errorString().toUtf8().constData());
    if (!loader->isLoaded())
        VELM_THROW(
            velm::exception("ASubsystem::createSysFromLib library %s cannot be loaded", libraryName.constData()));
    const auto create = reinterpret_cast<CreateSys>(loader->resolve("createSys"));
    if (!create)
        VELM_THROW(velm::exception("ASubsystem::createSysFromLibno creator function \"createSys\" not found in "
                                   "library %s",
                                   libraryName.constData()));
    const QByteArray identifier = id.toUtf8();
    ASubsystem* subsystem = create(identifier.constData(), &application);
    if (!subsystem)
        VELM_THROW(velm::exception("ASubsystem::createSysFromLib system %s cannot be created", identifier.constData()));
    subsystem->setObjectName(id);
    subsystem->setLibrary(loader.release());
    return subsystem;
}

void ASubsystem::destroySysFromLib(ASubsystem* subsystem)
{
    QLibrary* library = subsystem->library();
    if (!library)
        VELM_THROW(velm::exception("ASubsystem::destroySysFromLib invalid library pointer"));
    const auto destroy = reinterpret_cast<DestroySys>(library->resolve("destroySys"));
    if (!destroy)
        VELM_THROW(velm::exception("ASubsystem::destroySysFromLib destroyer function 'destroySys' not found in library "
                                   "%s",
                                   library->fileName().toUtf8().constData()));
    subsystem->setLibrary(nullptr);
    destroy(subsystem);
    // Deleting the object does not unload the library: its code stays for whatever still refers to it.
    delete library;
}

} // namespace bss
