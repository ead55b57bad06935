#pragma once

// Changes of the atlas's sheet states and installed marks. Callers set only SheetOpen and
// SheetClosed; the atlas derives the mixed and unavailable states. Header only.

#include "atlas/atlas_composer.h"
#include "common/rovenna_export.h"

#include <string>

class ROVENNA_EXPORT AtlasSetter {
public:
    AtlasSetter() = default;
    AtlasSetter(const AtlasSetter&) = default;
    AtlasSetter& operator=(const AtlasSetter&) = default;
    virtual ~AtlasSetter() = default;

    // Every earth sheet and its sub-tree; an unavailable sheet keeps its state, and so does its
    // sub-tree.
    virtual void setSheetState(AtlasComposer::SheetState state) = 0;
    // The sheet and its sub-tree, then the states of its ancestors.
    virtual void setSheetState(const std::wstring& id, AtlasComposer::SheetState state) = 0;
    // Marks the listed sheets (comma-separated ids; every sheet for an empty list or "allmaps")
    // and recomputes every sheet's availability.
    virtual void setInstalledSheets(const std::wstring& ids, bool installed) = 0;
};
