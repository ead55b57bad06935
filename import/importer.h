#pragma once

// Runs one import: the records of one data source become a map layer in one folder, the table
// "import" with its lookup files, the sheet "import.mef" of one icon per placed record, the atlas
// description "id.map", the configuration and the icons, optionally packed into one ".mca"
// archive beside the folder. The source is read three times from its first record: to sample the
// positions and divide the plots, to place each record, and to fill the table and the sheet.
//
// The import is built in a folder of its own below the imports folder that no list of imports
// reads, and takes its place, folder or archive, only once complete: a failure ends the run with
// false and the reason reported, and leaves an earlier import of the folder as it was. A
// source that gives other records in a later pass than in the first, and a cancel, are failures
// too, never a silently shorter import.

#include "atlas/import_config.h"
#include "common/filedriver/file_path.h"
#include "import/imported_entity.h"

#include <memory>
#include <string>
#include <vector>

namespace import {

class ATieImporter;
class ImportCore;
class ImportDataConnection;
class PlotBuilder;
class ProgressCallback;

class Importer {
public:
    // The most records an import takes: its table numbers rows in 24 bits.
    static constexpr std::uint32_t kMostRecords = 1u << 24;

    explicit Importer(ImportCore& core);
    ~Importer();
    Importer(const Importer&) = delete;
    Importer& operator=(const Importer&) = delete;

    void setProgressCallback(ProgressCallback* progress) { m_progress = progress; }
    // The folder ends with one separator; a folder named like its archive ("x.mca/") is the
    // import "x". False when the import did not finish.
    bool run(const ImportConfig& config, const std::wstring& folder);

    // The folder of an import as run takes it, without its trailing separator.
    static filedriver::FilePath outputFolder(const std::wstring& folder);
    // Where imports below the imports folder are built; what a killed run left there goes with
    // the next run.
    static std::wstring buildFolder(const std::wstring& importsFolder);

private:
    void runSteps(const ImportConfig& config, ImportDataConnection& connection);
    void connect(const ImportConfig& config, ImportDataConnection& connection);
    // Connects, reports the step and starts its progress; the end resets it and closes.
    void beginStep(const ImportConfig& config, ImportDataConnection& connection, const wchar_t* heading);
    void endStep(ImportDataConnection& connection);
    void sampleAndDivide(const ImportConfig& config, ImportDataConnection& connection);
    void place(const ImportConfig& config, ImportDataConnection& connection);
    void fill(const ImportConfig& config, ImportDataConnection& connection);
    void keepPictures();
    void copyIcons(const ImportConfig& config);
    // The built folder takes the import's place, unpacked or packed.
    void place();
    void pack();
    // One step of a record walk; false when the user cancelled (the run then fails).
    bool increment();
    void report(int level, const wchar_t* format, ...);

    ImportCore& m_core;
    ProgressCallback* m_progress = nullptr;
    std::unique_ptr<ATieImporter> m_tieImporter;
    std::unique_ptr<PlotBuilder> m_plotBuilder;
    std::vector<ImportedEntity> m_entities;
    // The import's folder, and the folder it is built in.
    filedriver::FilePath m_target;
    filedriver::FilePath m_folder;
    std::uint32_t m_placed = 0;
};

} // namespace import
