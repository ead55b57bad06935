#pragma once

// The embedded map control ("MPVOCX"): a map view for a host program that embeds map windows in
// its own widgets and drives them through the exported classes (the data core, the content holder
// and the wrapper) rather than through circuits. It has its own content and windows; of the
// window reports it passes on only the mouse operation and the cursor-picture menu.
//
// OcxWrapper gives the host stable numbers for the map categories it makes: a model number (or
// a name, hashed to one) maps to the category id reserved for it. A host entity number packs the
// plot index (high 16 bits) and the entity index (low 16 bits).

#include "plugins/mapview/chartpane_export.h"
#include "plugins/mapview/mpv_operator.h"

#include "bss/a_subsystem.h"

#include <map>
#include <memory>
#include <string>

class DataCoreQt;
class MpvMeatHolder;

namespace magma {
class MeatHolder;
}

class CHARTPANE_EXPORT OcxWrapper {
public:
    static constexpr unsigned kNone = 4294967295u;

    explicit OcxWrapper(magma::MeatHolder& meatHolder);

    // The category of a model; with create, an unregistered model is registered under the name
    // "Model@!#" and its eight hexadecimal digits and gets a free category id; else 0.
    unsigned short idCategory(unsigned model, bool create);
    // The category of a named model; with create, a new name is registered under its hash.
    unsigned short idCategory(const std::wstring& name, bool create);
    // The first model (ascending) with that category; kNone when none.
    unsigned idModel(unsigned short category) const;
    unsigned name2id(const std::wstring& name) const;
    // The first name (in name order) registered for the model; empty when none.
    std::wstring id2name(unsigned model) const;
    void erase(unsigned model);
    void erase(const std::wstring& name);

    static unsigned short idxPlot(unsigned entity) { return static_cast<unsigned short>(entity >> 16); }
    static unsigned short idxMeat(unsigned entity) { return static_cast<unsigned short>(entity & 0xFFFF); }
    static unsigned idEntity(unsigned short plot, unsigned short meat) { return (unsigned(plot) << 16) | meat; }

private:
    std::map<std::wstring, unsigned> m_names;
    std::map<unsigned, unsigned short> m_categories;
    magma::MeatHolder& m_meatHolder;
};

class CHARTPANE_EXPORT MpvOcx : public bss::ASubsystem, public MpvOperator {
    Q_OBJECT

public:
    explicit MpvOcx(bss::AnApplication& application);
    ~MpvOcx() override;

    DataCoreQt& dataCore() const { return *m_pDataCore; }
    OcxWrapper& ocxWrapper() const { return *m_pWrapper; }
    MpvMeatHolder& meatHolder() const;

    // MpvOperator
    void emitCursorMode(mapview::MouseOperationMode operation) override;
    void populateContextMenu(mapview::ContextMenuType type, const MouseInfo* info) override;

signals:
    void changeCursorMode(QString name);

public slots:
    void xmlDocumentsChanged(bool acmChanged, bool sfsChanged, bool mapChanged) override;
    void setCursorMode(QString type);

private:
    std::unique_ptr<DataCoreQt> m_pDataCore;
    std::unique_ptr<OcxWrapper> m_pWrapper;
};
