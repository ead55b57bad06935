#pragma once

// The atlas of the running system, the one implementation of AtlasComposer, AtlasSetter and
// AtlasCategoriser. Built once at start-up from the atlas description: every "/atlas/sheet"
// element (nested "sheet" elements are sub-sheets) becomes a sheet record, the imported data
// sets below the folder "/app/import_digger" become import sheets, and every sheet is completed
// from its data set's own description: "id.map" in its folder, or the header of the packed
// archive that holds the folder.
//
// Atlas order: reading puts every sheet at the front after its sub-sheets, so a sheet comes
// before its descendants and sibling sub-trees come in reverse document order (earth, B, A, A1
// for an earth holding A (with A1) and B); import sheets and then "import" are appended.
//
// Sheet ids are unique: a sheet whose id was read before (a repetition, or a sheet naming its own
// ancestor) is refused with a warning and left out together with its sub-sheets.
// Used from the GUI thread only.

#include "atlas/atlas_categoriser.h"
#include "atlas/atlas_composer.h"
#include "atlas/atlas_setter.h"
#include "common/rovenna_export.h"
#include "common/filedriver/file_path.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace beacon {
class Doc;
class ROperator;
} // namespace beacon

class ROVENNA_EXPORT AtlasTree : public AtlasComposer, public AtlasSetter, public AtlasCategoriser {
public:
    // Reads the description at the path; throws velm::exception when it cannot be read, a sheet
    // has no "id", or a data set's "id.map" cannot be parsed.
    explicit AtlasTree(const filedriver::FilePath& description);
    // Completes the sheets from exactly these data-set files ("id.map" files or paths inside
    // packed archives) instead of from the sheets' own folders; the files' folders are the import
    // folders.
    AtlasTree(const filedriver::FilePath& description, const std::vector<filedriver::FilePath>& dataSetFiles);
    ~AtlasTree() override;
    AtlasTree(const AtlasTree&) = delete;
    AtlasTree& operator=(const AtlasTree&) = delete;

    // AtlasComposer
    std::deque<Sheet> mapSheets(SheetState state) const override;
    std::deque<Sheet> mapSheets(const std::wstring& id) const override;
    std::deque<Sheet> mapSheets(SheetLevel level) const override;
    const std::deque<Sheet>& mapSheets() const override;
    Sheet sheet(const std::wstring& id, SheetLevel level) const override;
    const Sheet& sheet(const std::wstring& id) const override;
    Sheet sheetSafe(const std::wstring& id) const override;
    std::wstring item(const std::wstring& key, const std::wstring& field, const std::wstring& keyPath,
                      const std::wstring& keyValue) const override;
    std::vector<std::wstring> item(const std::wstring& key, const std::wstring& field) const override;
    std::wstring item(const std::wstring& key) const override;
    // The value is stored as given; the description is saved atomically, and a failure to save
    // throws velm::exception with the old file kept and the new value in memory.
    void setItem(const std::wstring& key, const std::wstring& value) override;
    std::pair<std::uint32_t, std::uint32_t> minMaxDataVersions() const override;

    // AtlasSetter
    void setSheetState(SheetState state) override;
    void setSheetState(const std::wstring& id, SheetState state) override;
    void setInstalledSheets(const std::wstring& ids, bool installed) override;

    // AtlasCategoriser
    std::vector<SheetCategory> engineCategoryItems(FileType type, SheetState state,
                                                   const std::wstring& id) const override;
    std::vector<SheetCategory> engineCategoryItems(FileType type, SheetState state) const override;
    const std::vector<AtlasImportInfo>& additionalConfig() const override;
    std::pair<std::uint16_t, std::uint16_t> importSheetRange() const override;
    // Drops the import sheets whose configuration vanished and adds those of new folders (and of
    // a configuration placed in the import folder itself); indexes are never given out twice.
    void reinitImportConfig() override;

    // The default level of sub-sheets by the level of their parent (earth to region).
    static const SheetLevel _defaultSubNodesLevel[5];

protected:
    void init(const filedriver::FilePath& description);
    // Reads one sheet element and, first, its sub-sheets; the sheet's id, or empty when the
    // sheet was refused.
    std::wstring parseSheet(const beacon::ROperator& element, SheetLevel defaultLevel);
    SheetLevel parseLevels(const std::wstring& word) const;
    static SheetState mappedState(SheetState state);
    std::wstring prefixAppPath(const std::wstring& key, const std::wstring& value) const;
    std::wstring privateItem(const std::wstring& key) const;
    std::vector<std::wstring> privateItem(const std::wstring& key, const std::wstring& field) const;
    std::wstring privateItem(const std::wstring& key, const std::wstring& field, const std::wstring& keyPath,
                             const std::wstring& keyValue) const;
    void setSheetStateInner(const std::wstring& id, SheetState state);
    void setInstalledSheetsInner(const std::wstring& ids, bool installed);
    void updateMixedStates(const std::wstring& id);
    void updateAvailability();
    std::vector<SheetData> engineItems(SheetState state) const;
    std::vector<SheetData> engineItems(SheetState state, const std::wstring& id) const;
    void initImportConfig();
    // The id of the new import sheet, or empty when the data set got none.
    std::wstring initOneImportConfig(const filedriver::FilePath& configFile, std::uint16_t index);
    bool reinitFindInPaths(const filedriver::FilePath& folder) const;

private:
    Sheet* find(const std::wstring& id);
    const Sheet* find(const std::wstring& id) const;
    // The sheet or velm::exception naming the unknown id.
    const Sheet& existing(const std::wstring& id) const;
    const Sheet* parentOf(const std::wstring& id) const;
    Sheet* findByFolder(const filedriver::FilePath& folder);
    void setInstalled(const std::wstring& id, bool installed);
    // The import folder item, "__APPPATH__" expanded; empty without one.
    std::wstring importRoot() const;
    // Appends the sheet "import" and makes it a sub-sheet of "earth".
    void addImportRoot(const std::vector<std::wstring>& importIds);
    // Completes a sheet from the data-set description in its folder or its archive's header.
    void completeSheet(Sheet& sheet);
    void mapSheetsInto(const std::wstring& id, std::deque<Sheet>& result, std::size_t depth) const;

    std::unique_ptr<beacon::Doc> m_pAtlasDoc;
    std::deque<Sheet> m_sheets;
    std::wstring m_appPath;
    std::vector<AtlasImportInfo> m_importInfos;
    std::uint16_t m_nextImportIndex;
    std::vector<filedriver::FilePath> m_importFolders;
    // The ids read so far while the description is read.
    std::set<std::wstring> m_readIds;
};
