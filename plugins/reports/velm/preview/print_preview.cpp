/*
 * Loads the report's HTML file into a text document, shows it as printer pages and writes it back
 * on saving. Changes of paper, margin, font size or content all end in layoutPages, which fits the
 * document to the page again. A null m_pDocument marks a window whose file could not be read; it
 * has no view and no toolbars. Whether closing asks first depends on two states, the document's
 * modified flag and m_saved, which tells that the user has chosen a place for the report. The
 * report belongs to the caller and has to outlive the window.
 */
#include "velm/preview/print_preview.h"

#include "bss/an_application.h"
#include "common/platform/mail.h"
#include "velm/preview/html_codec.h"
#include "velm/preview/html_preview.h"
#include "velm/preview/preview_view.h"
#include "velm/report_clock.h"
#include "velm/reports/a_report.h"

#include <QAbstractTextDocumentLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QSaveFile>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextFrame>
#include <QToolBar>
#include <QUrl>

#include <cmath>

namespace reporter_velm {

namespace {

QIcon buttonIcon(const char* name)
{
    return QIcon(QStringLiteral(":/buttons/") + QLatin1String(name));
}

void warn(QWidget* parent, const QString& text)
{
    // A free function has no tr of its own, so the title is looked up in the translations of
    // PrintPreview.
    QMessageBox box(QMessageBox::Warning, PrintPreview::tr("Report preview"), text, QMessageBox::Ok, parent);
    bss::AnApplication::execMessageBox(box);
}

} // namespace

PrintPreview::PrintPreview(QWidget*, AReport* report, const QString& title) : m_pReport(report), m_title(title)
{
    const QString fileName = report->files().value(0);
    QFile file(fileName);
    if (fileName.isEmpty() || !file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    const DecodedHtml page = decodeHtml(file.readAll());
    m_pDocument = new QTextDocument;
    // Pictures referred to as "./<folder>/<name>" resolve against the report's folder.
    setBaseUrl();
    m_pDocument->setHtml(page.text);
    // Design metrics keep text widths proportional at different resolutions, so lines on screen
    // break much as they do on paper.
    m_pDocument->setUseDesignMetrics(true);
    m_pView = new PreviewView(m_pDocument);
    setCentralWidget(m_pView);
    // The layout measures fonts at the view's resolution, the same one layoutPages converts the
    // page size to.
    m_pDocument->documentLayout()->setPaintDevice(m_pView->viewport());
    resize(800, 600);
    layoutPages();
    setWindowTitle(tr("Print Preview") + QStringLiteral(" [") + title + QStringLiteral("]"));
    buildToolbars();
    setIconSize(QSize(16, 16));
    statusBar()->setSizeGripEnabled(true);
}

PrintPreview::~PrintPreview()
{
    // The document was created without a parent, so nothing else deletes it.
    delete m_pDocument;
}

void PrintPreview::setBaseUrl()
{
    // The trailing slash marks the last part as a folder. Without it, a relative picture path
    // would resolve against the folder above.
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(m_pReport->files().value(0)).absolutePath() + QLatin1Char('/'));
    m_pDocument->setBaseUrl(folder);
    m_pDocument->setMetaInformation(QTextDocument::DocumentUrl, folder.toString());
}

void PrintPreview::buildToolbars()
{
    QToolBar* print = addToolBar(tr("Print"));
    print->addAction(buttonIcon("zoomin.png"), tr("Zoom In"), m_pView, &PreviewView::zoomIn);
    print->addAction(buttonIcon("zoomout.png"), tr("Zoom Out"), m_pView, &PreviewView::zoomOut);
    print->addSeparator();
    print->addAction(buttonIcon("editpreview.png"), tr("Edit report..."), this, &PrintPreview::editReport);

    QToolBar* file = addToolBar(tr("File Actions"));
    QAction* save = file->addAction(buttonIcon("menufilesave.png"), tr("&Save"), this, &PrintPreview::fileSaveAs);
    save->setShortcut(QKeySequence::Save);
    QAction* printAction =
        file->addAction(buttonIcon("fileprint.png"), tr("&Print..."), this, &PrintPreview::filePrint);
    printAction->setShortcut(QKeySequence::Print);
    QAction* pdf =
        file->addAction(buttonIcon("exportpdf.png"), tr("&Export PDF..."), this, &PrintPreview::filePrintPdf);
    pdf->setShortcut(Qt::CTRL | Qt::Key_D);
    QAction* mail = file->addAction(buttonIcon("mail.png"), tr("&Email report"), this, &PrintPreview::emailReport);
    mail->setShortcut(Qt::CTRL | Qt::Key_E);

    QToolBar* page = addToolBar(tr("Page Setup Actions"));
    // The two orientation actions are not in an action group; setPortrait and setLandscape clear
    // each other's check mark. Portrait starts checked to match the printer's default.
    m_pPortrait =
        page->addAction(buttonIcon("portrait.png"), tr("Page format portrait"), this, &PrintPreview::setPortrait);
    m_pPortrait->setCheckable(true);
    m_pPortrait->setChecked(true);
    m_pLandscape =
        page->addAction(buttonIcon("landscape.png"), tr("Page format landscape"), this, &PrintPreview::setLandscape);
    m_pLandscape->setCheckable(true);
    m_pEnlargeFont =
        page->addAction(buttonIcon("biggerfont.png"), tr("Enlarge font size"), this, &PrintPreview::enlargeFont);
    m_pDecreaseFont =
        page->addAction(buttonIcon("smallerfont.png"), tr("Decrease font size"), this, &PrintPreview::decreaseFont);
    page->addWidget(new QLabel(tr("Page margin"), page));
    auto* margins = new QComboBox(page);
    margins->setObjectName(QStringLiteral("marginCombo"));
    // The entries are centimetres, and their order must match the millimetre table in marginSize:
    // index 2 reads 1.5 here and gives 15 there. The first entry matches the initial m_margin of
    // 5.
    for (const char* item : {"0.5", "1", "1.5", "2", "2.5", "3", "4"})
        margins->addItem(tr(item));
    connect(margins, &QComboBox::activated, this, &PrintPreview::marginSize);
    page->addWidget(margins);
}

int PrintPreview::marginPixels() const
{
    // Millimetres become inches, then pixels: 15 mm at 96 dpi is 0.59 inch, or 57 pixels.
    return static_cast<int>(std::lround(static_cast<float>(m_margin) * 0.039370147f * logicalDpiY()));
}

// Has to run again after every setHtml as well, since new content brings a new root frame without
// the margin.
void PrintPreview::layoutPages()
{
    if (!m_pDocument)
        return;
    const QRect page = m_printer.pageLayout().paintRectPixels(m_printer.resolution());
    // The printable area goes from printer pixels to screen pixels by way of inches: 9600 pixels
    // at 1200 dpi are 8 inches, which makes 768 pixels at 96 dpi.
    const double width = page.width() * double(m_pView->logicalDpiX()) / m_printer.logicalDpiX();
    const double height = page.height() * double(m_pView->logicalDpiY()) / m_printer.logicalDpiY();
    QTextFrameFormat frame = m_pDocument->rootFrame()->frameFormat();
    frame.setMargin(marginPixels());
    m_pDocument->rootFrame()->setFrameFormat(frame);
    m_pDocument->setPageSize(QSizeF(width, height));
    QFont font = m_pDocument->defaultFont();
    // The base size reaches only text that sets no size of its own.
    font.setPointSize(m_fontSize);
    m_pDocument->setDefaultFont(font);
    // Margin, page size and font all change the page count, so the scroll ranges come last.
    m_pView->updateScrollRanges();
    m_pView->viewport()->update();
}

void PrintPreview::marginSize(int index)
{
    static constexpr int kMillimetres[] = {5, 10, 15, 20, 25, 30, 40};
    // An index outside the table keeps the current margin.
    if (index >= 0 && index < 7)
        m_margin = kMillimetres[index];
    layoutPages();
}

void PrintPreview::setPortrait()
{
    if (!m_pPortrait->isChecked())
        return;
    m_printer.setPageOrientation(QPageLayout::Portrait);
    // setChecked does not emit triggered, so the other orientation's slot does not run and turn
    // the page back.
    m_pLandscape->setChecked(false);
    layoutPages();
}

void PrintPreview::setLandscape()
{
    if (!m_pLandscape->isChecked())
        return;
    m_printer.setPageOrientation(QPageLayout::Landscape);
    m_pPortrait->setChecked(false);
    layoutPages();
}

void PrintPreview::enlargeFont()
{
    ++m_fontSize;
    layoutPages();
}

void PrintPreview::decreaseFont()
{
    // The size stops at 4 points; enlarging has no upper limit.
    if (m_fontSize > 4)
        --m_fontSize;
    layoutPages();
}

void PrintPreview::editReport()
{
    if (!m_pDocument)
        return;
    m_pEditor = new HtmlPreview(m_pDocument, this, &m_printer);
    m_pEditor->setWindowModality(Qt::WindowModal);
    // The editor deletes itself on closing, so the destroyed handler below clears m_pEditor before
    // anyone can use a dangling pointer.
    m_pEditor->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_pEditor, &HtmlPreview::docChanged, this, &PrintPreview::docChanged);
    connect(m_pEditor, &QObject::destroyed, this, [this] { m_pEditor = nullptr; });
    m_pEditor->show();
    m_pDecreaseFont->setEnabled(false);
    m_pEnlargeFont->setEnabled(false);
}

void PrintPreview::docChanged()
{
    if (!m_pEditor)
        return;
    // The preview's content is replaced as a whole, which also drops the layout settings that
    // layoutPages then puts back.
    m_pDocument->setHtml(m_pEditor->document()->toHtml());
    layoutPages();
}

bool PrintPreview::fileSaveAs()
{
    // A cancelled or failed save leaves the report where it was and the edits unsaved.
    const QString pictures = m_pReport->imagesReference();
    if (!m_pReport->saveAs())
        return false;
    m_saved = true;
    // saveAs can change where the report's files are, so the base address is renewed before
    // setHtml loads the pictures again.
    setBaseUrl();
    // The pictures now lie in the folder named after the saved file: the page refers to them there.
    if (m_pDocument && m_pReport->imagesReference() != pictures) {
        // Rewriting the picture paths is no edit by the user, so the modified flag is carried
        // across setHtml. It is cleared only once the file has been written.
        const bool modified = m_pDocument->isModified();
        // The leading quote limits the replacement to attribute values that begin with the old
        // folder; the same words in the report's text stay as they are.
        m_pDocument->setHtml(m_pDocument->toHtml().replace(QLatin1Char('"') + pictures,
                                                           QLatin1Char('"') + m_pReport->imagesReference()));
        m_pDocument->setModified(modified);
        layoutPages();
    }
    return writeDocument();
}

bool PrintPreview::fileSave()
{
    // Until a place has been chosen, a plain save asks for one.
    if (!m_saved)
        return fileSaveAs();
    return writeDocument();
}

bool PrintPreview::writeDocument()
{
    const QString fileName = m_pReport->files().value(0);
    // QSaveFile writes to a temporary file and replaces the report only on commit, so a failed
    // write leaves the previous file intact.
    QSaveFile file(fileName);
    if (file.open(QIODevice::WriteOnly)) {
        // The charset declared in the markup and the one used for the bytes have to agree, or a
        // browser would show wrong letters.
        file.write(encodeHtml(declareLatin2(m_pDocument->toHtml()), HtmlCharset::Latin2));
        if (file.commit()) {
            m_pDocument->setModified(false);
            return true;
        }
    }
    warn(this, tr("The report could not be written to %1.").arg(QDir::toNativeSeparators(fileName)));
    return false;
}

void PrintPreview::filePrint()
{
    if (!m_pDocument)
        return;
    // The same printer object serves the PDF export, which leaves its format and file name set;
    // both are reset here so that the output goes to a real printer.
    m_printer.setOutputFormat(QPrinter::NativeFormat);
    m_printer.setOutputFileName(QString());
    QPrintDialog dialog(&m_printer, this);
    dialog.setWindowTitle(tr("Print Report"));
    if (dialog.exec() == QDialog::Accepted)
        m_pDocument->print(&m_printer);
}

void PrintPreview::filePrintPdf()
{
    if (!m_pDocument)
        return;
    QString name =
        bss::AnApplication::saveFileName(this, QStringLiteral("Export PDF"), QString(), QStringLiteral("*.pdf"));
    if (name.isEmpty())
        return;
    // Only a name without any suffix gets one: "trip" becomes "trip.pdf", while "trip.v2" stays as
    // typed.
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".pdf");
    // Using the shared printer carries the chosen orientation over into the PDF.
    m_printer.setOutputFormat(QPrinter::PdfFormat);
    m_printer.setOutputFileName(name);
    m_pDocument->print(&m_printer);
}

void PrintPreview::emailReport()
{
    const QString note = tr("Emailing") + QLatin1Char(' ') + m_title + QStringLiteral(" generated ") +
                         reportNow().toString(QStringLiteral("dd.MM.yyyy, hh:mm")) + QLatin1Char(' ') + tr("by") +
                         QStringLiteral(" Orbisk");
    const QStringList files = m_pReport->files();
    QFile file(files.value(0));
    // The page comes from the report's file, not from m_pDocument, and keeps the charset found
    // there for writing the copy below.
    const DecodedHtml page = decodeHtml(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    // The pictures travel as attachments under their bare names.
    QString text = page.text;
    text.remove(m_pReport->imagesReference(), Qt::CaseSensitive);

    // The folder is made on the first mail and used again by later ones, which overwrite the copy
    // of the same name. An invalid folder is dropped, so the next attempt tries afresh.
    if (!m_pMailFolder) {
        m_pMailFolder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/orbisk-mail-XXXXXX"));
        if (!m_pMailFolder->isValid()) {
            m_pMailFolder.reset();
            return;
        }
    }
    // The copy carries the report file's own name, which the mail program shows.
    const QString copy = m_pMailFolder->filePath(QFileInfo(files.value(0)).fileName());
    QFile out(copy);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    out.write(encodeHtml(text, page.charset));
    // Closing flushes the copy to disk before the mail program is told to attach it.
    out.close();

    std::vector<std::wstring> attachments = {copy.toStdWString()};
    // Starts at 1 because the copy stands in for the first file, the page itself.
    for (qsizetype i = 1; i < files.size(); ++i)
        attachments.push_back(files[i].toStdWString());
    if (!velm::platform::composeMail(m_title.toStdWString(), note.toStdWString(), attachments))
        warn(this, tr("Error occured while sending an email."));
}

bool PrintPreview::confirmClose()
{
    // A report that was never saved raises the question even without edits.
    if (!m_pDocument || (!m_pDocument->isModified() && m_saved))
        return true;
    QMessageBox box(QMessageBox::Warning, tr("Report preview"),
                    tr("The document has been modified.\n Do you want to save your changes?"),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    const int answer = bss::AnApplication::execMessageBox(box);
    // A save that was cancelled or failed keeps the window and its edits.
    if (answer == QMessageBox::Save)
        return fileSave();
    // Only Discard closes without saving; Escape counts as Cancel.
    return answer != QMessageBox::Cancel;
}

void PrintPreview::closeEvent(QCloseEvent* event)
{
    // Ignoring the event keeps the window open, and so also keeps delete-on-close from destroying
    // it.
    if (confirmClose())
        event->accept();
    else
        event->ignore();
}

} // namespace reporter_velm
