/*
 * Connects the map control to its data core and keeps the wrapper's register of models. The
 * register consists of two maps, name to model number and model number to category id; lookups by
 * name go through the model number, so creating and erasing must treat both maps together. The
 * control itself passes cursor modes, document changes and the cursor context menu between the
 * application and the data core.
 */
#include "plugins/mapview/mpv_ocx.h"

#include "plugins/mapview/data_core_qt.h"
#include "plugins/mapview/mpv_meat_holder.h"

#include "bss/an_application.h"
#include "bss/map_signal_types.h"
#include "common/w_hasher.h"
#include "magma/category_set.h"

#include <QCursor>
#include <QMenu>

#include <cwchar>

using namespace mapview;

// --- the wrapper ---

OcxWrapper::OcxWrapper(magma::MeatHolder& meatHolder) : m_meatHolder(meatHolder) {}

unsigned short OcxWrapper::idCategory(unsigned model, bool create)
{
    const auto found = m_categories.find(model);
    if (found != m_categories.end())
        return found->second;
    // Category id 0 stands for "not registered" when the caller does not want an entry created.
    if (!create)
        return 0;
    wchar_t name[24];
    // A model known only by number still gets a name, since erase() by number finds its entry
    // through the name. Model 0x1234 becomes "Model@!#00001234", 16 characters plus the
    // terminator.
    std::swprintf(name, 24, L"Model@!#%08x", model);
    m_names[name] = model;
    const unsigned short id = m_meatHolder.getCategorySet().unusedId();
    m_categories[model] = id;
    return id;
}

unsigned short OcxWrapper::idCategory(const std::wstring& name, bool create)
{
    const auto found = m_names.find(name);
    if (found != m_names.end())
        return idCategory(found->second, false);
    if (!create)
        return 0;
    // The model number of a named model is the hash of its name, so the same name yields the same
    // number again after an erase.
    const unsigned model = velm::WHasher::hash(name);
    m_names[name] = model;
    const unsigned short id = m_meatHolder.getCategorySet().unusedId();
    m_categories[model] = id;
    return id;
}

unsigned OcxWrapper::idModel(unsigned short category) const
{
    for (const auto& [model, id] : m_categories)
        if (id == category)
            return model;
    return kNone;
}

unsigned OcxWrapper::name2id(const std::wstring& name) const
{
    const auto found = m_names.find(name);
    return found == m_names.end() ? kNone : found->second;
}

std::wstring OcxWrapper::id2name(unsigned model) const
{
    for (const auto& [name, number] : m_names)
        if (number == model)
            return name;
    return std::wstring();
}

void OcxWrapper::erase(unsigned model)
{
    const std::wstring name = id2name(model);
    if (name.empty())
        return;
    m_names.erase(name);
    m_categories.erase(model);
}

void OcxWrapper::erase(const std::wstring& name)
{
    const auto found = m_names.find(name);
    if (found == m_names.end())
        return;
    // The category goes first, because erasing the name invalidates the iterator that holds the
    // model number.
    m_categories.erase(found->second);
    m_names.erase(found);
}

// --- the control ---

MpvOcx::MpvOcx(bss::AnApplication& application)
    : bss::ASubsystem(application), m_pDataCore(std::make_unique<DataCoreQt>(application, *this)),
      m_pWrapper(std::make_unique<OcxWrapper>(m_pDataCore->meatHolder()))
{
    bss::registerMapSignalTypes();
}

MpvOcx::~MpvOcx()
{
    m_pDataCore.reset();
    m_pWrapper.reset();
}

MpvMeatHolder& MpvOcx::meatHolder() const { return m_pDataCore->meatHolder(); }

void MpvOcx::emitCursorMode(MouseOperationMode operation)
{
    const QString name = cursorActionName(operation);
    if (!name.isEmpty())
        emit changeCursorMode(name);
}

void MpvOcx::populateContextMenu(ContextMenuType type, const MouseInfo*)
{
    if (type != MenuCursor)
        return;
    QMenu menu;
    app().populateActionList(QStringLiteral("MPVCTXCUR"), &menu);
    // exec() returns only once the menu has closed, so the menu can live on the stack. An empty
    // action list shows nothing.
    if (!menu.isEmpty())
        menu.exec(QCursor::pos());
}

void MpvOcx::xmlDocumentsChanged(bool acmChanged, bool sfsChanged, bool)
{
    m_pDataCore->xmlDocumentsChanged(acmChanged, sfsChanged, mapDoc());
}

void MpvOcx::setCursorMode(QString type)
{
    const MouseOperationMode operation = operationOfAction(type);
    // An action name that maps to OperationKeep changes nothing; another one also ends a running
    // mouse action, as it sets ActionNone.
    if (operation != OperationKeep)
        m_pDataCore->setMouseMode(ActionNone, operation, QString());
}
