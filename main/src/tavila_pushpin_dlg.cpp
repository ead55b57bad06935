/*
 * Asks for a pushpin's name and picture, and allows OK only while the picture's path can be
 * accessed. The path comes from a default shared by all these dialogs: the first dialog looks for
 * it in the picture folders, and browsing replaces it for later ones.
 */
#include "main/tavila_pushpin_dlg.h"

#include "common/filedriver/file_op.h"
#include "common/log_file.h"
#include "main/prompts.h"

#include <QApplication>
#include <QDir>

using filedriver::FileOp;
using filedriver::FilePath;

namespace tavila {

// The static string lives as long as the program, so a chosen picture is offered again until exit
// but not in the next run.
QString& TavilaPushpinDlg::defaultIconPath()
{
    static QString path;
    return path;
}

TavilaPushpinDlg::TavilaPushpinDlg(QWidget* parent, const QString& picturesFolder)
    : QDialog(parent), m_picturesFolder(picturesFolder)
{
    setupUi(this);
    setWindowIcon(QApplication::windowIcon());
    connect(m_okPushButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancelPushButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_browseIconPathToolButton, &QPushButton::clicked, this, &TavilaPushpinDlg::browseIconPath);
    connect(m_nameLineEdit, &QLineEdit::textChanged, this, &TavilaPushpinDlg::enableOK);
    connect(m_iconPathLineEdit, &QLineEdit::textChanged, this, &TavilaPushpinDlg::enableOK);

    // The atlas's sign pictures first; where the atlas brings none, the program's own pin beside them.
    const QString ownFolder = QDir::cleanPath(m_picturesFolder + QStringLiteral("/../orbisk")) + QLatin1Char('/');
    // For "atlas/signs/" the second candidate is "atlas/orbisk/". The found name is appended
    // directly, so both folders must end in a slash.
    for (const QString& candidate : {m_picturesFolder, ownFolder}) {
        // A default from an earlier dialog or the first folder ends the search.
        if (!defaultIconPath().isEmpty())
            break;
        try {
            const FilePath folder(candidate.toStdWString());
            const std::vector<FilePath> found = FileOp::findFile(folder, FilePath(L"pushpin*.png"), false);
            if (!found.empty())
                defaultIconPath() = candidate + QString::fromStdWString(found.front());
        } catch (std::exception& ex) {
            // A damaged pictures archive leaves the picture to be chosen by hand.
            g_log.warning(false, L"no pushpin pictures in '%ls': %hs", candidate.toStdWString().c_str(), ex.what());
        }
    }
    m_iconPathLineEdit->setText(defaultIconPath());
    // Needed besides the connection: setting an empty text on an empty field emits no textChanged.
    enableOK();
}

void TavilaPushpinDlg::enableOK()
{
    const QString path = iconPath();
    m_okPushButton->setEnabled(!path.isEmpty() && FileOp::isAccessAllowed(FilePath(path.toStdWString()), false));
}

void TavilaPushpinDlg::browseIconPath()
{
    // Browsing starts at the current picture if there is one, otherwise in the atlas's folder.
    const QString start = iconPath().isEmpty() ? m_picturesFolder : iconPath();
    const QString chosen =
        prompts().openFileName(this, tr("Choose pushpin image"), start, tr("Image files") + QStringLiteral(" (*.png *.ico)"));
    m_iconPathLineEdit->setText(chosen);
    // A cancelled dialog returns an empty name, which must not replace the remembered default.
    if (!chosen.isEmpty())
        defaultIconPath() = chosen;
}

} // namespace tavila
