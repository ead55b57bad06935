#pragma once

// The import wizard: seven pages that edit one import description and, on the last one, hand it
// to the import engine. The wizard owns what the pages share: the import core with its data
// drivers, the coordinate systems, the description, the one open data connection and the
// folders. A page holds nothing but its widgets; moving to another page stores the page into the
// description first, and entering a page fills it from the description.

#include "atlas/import_config.h"
#include "common/filedriver/file_path.h"
#include "import/digger_wizard_form.h"

#include <QDialog>
#include <QPixmap>
#include <QStringList>

#include <array>
#include <memory>
#include <string>

namespace convertor {
class ConversionSet;
}
namespace import {
class ImportDataConnection;
}

namespace digger {

class DiggerCore;
class SorcererPage;

// True for a name that is one folder entry of the imports folder: not empty, not "." or "..",
// and without separators. Only such names are loaded, deleted or run, so a foreign description
// can never make the wizard write or delete outside its own import.
bool isImportName(const std::wstring& name);

class DiggerSorcerer : public QDialog, public Ui::DiggerWizardDlg {
    Q_OBJECT

public:
    enum { PageMakeOrEdit, PageConnection, PageCoordinate, PageIconStyles, PageVisibility, PageShowDigest,
           PageCreateData, PageCount };
    // The entries of the texts list the pages share.
    enum Text { NotAvailable, Connected, ConnectionFailed, SelectColumn, SelectCountry, PostcodeName,
                PostcodeMeaning, SampleOf, DefaultValue };

    DiggerSorcerer(const std::wstring& atlasPath, const std::wstring& settingsPath, const std::wstring& importPath,
                   int mode);
    ~DiggerSorcerer() override;

    // Leaves the current page (storing it when it is enabled) and enters page index.
    void showPage(int index);
    // The nearest enabled page before or after index; -1 when there is none.
    int previousPage(int index) const;
    int nextPage(int index) const;
    int currentIndex() const { return m_current; }
    SorcererPage* page(int index) const { return m_pages[index]; }

    // Starts editing the import of that name: its stored description, read from its folder or
    // from inside its packed archive, or a fresh one when there is none.
    void loadImport(const std::wstring& name);
    // Removes the files of the import's folder and the folder, or its packed archive.
    void deleteImport(const std::wstring& name);
    // Asks the import core for a connection of the driver and keeps it; false when none is made.
    bool openConnection(const std::string& driverName);
    void releaseConnection();
    void prepareRun();
    // The picture of an icon file fitted inside size; a transparent picture when it cannot be read.
    QPixmap iconPixmap(const QString& fileName, const QSize& size) const;
    void setIconFolder(const filedriver::FilePath& path);

    DiggerCore& core() const { return *m_core; }
    ImportConfig& config() const { return *m_config; }
    import::ImportDataConnection* connection() const { return m_connection; }
    convertor::ConversionSet& coordinateSystems() const { return *m_coordinateSystems; }
    const filedriver::FilePath& iconFolder() const { return m_iconFolder; }
    const filedriver::FilePath& importsFolder() const { return m_importsFolder; }
    const filedriver::FilePath& importFolder() const { return m_importFolder; }
    int mode() const { return m_mode; }
    void setMode(int mode) { m_mode = mode; }
    const QStringList& texts() const { return m_texts; }
    // While an import runs the wizard refuses to close: the run works inside one of its slots.
    void setClosingAllowed(bool allowed) { m_closingAllowed = allowed; }
    void reject() override;
    QString text(Text which) const { return m_texts.value(which); }

public slots:
    void back();
    void next();
    void restore();

private:
    void readCoordinateSystems(const std::wstring& settingsPath);

    std::unique_ptr<DiggerCore> m_core;
    std::array<SorcererPage*, PageCount> m_pages{};
    std::unique_ptr<convertor::ConversionSet> m_coordinateSystems;
    std::unique_ptr<ImportConfig> m_config;
    import::ImportDataConnection* m_connection = nullptr;
    int m_mode;
    int m_current = -1;
    bool m_closingAllowed = true;
    filedriver::FilePath m_iconFolder;
    filedriver::FilePath m_importsFolder;
    filedriver::FilePath m_importFolder;
    QStringList m_texts;
};

} // namespace digger
