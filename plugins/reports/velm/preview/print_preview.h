#pragma once

// The print preview of a finished report: its pages on the printer's paper, zoom, orientation,
// margin and base font size, the report's text editor, save as HTML (ISO-8859-2), print, export
// to PDF and e-mail through the desktop's mail program. The window reads the report file once;
// the report's pictures resolve against its folder (the process's working directory is left
// alone). A window whose report file is missing or unreadable stays bare.

#include <QMainWindow>
#include <QPrinter>

#include <memory>

class QAction;
class QComboBox;
class QTemporaryDir;
class QTextDocument;

namespace reporter_velm {

class AReport;
class HtmlPreview;
class PreviewView;

class PrintPreview : public QMainWindow {
    Q_OBJECT

public:
    // The parent is not used: the preview is a window of its own.
    PrintPreview(QWidget* parent, AReport* report, const QString& title);
    ~PrintPreview() override;

    QTextDocument* document() const { return m_pDocument; }
    PreviewView* view() const { return m_pView; }
    QPrinter& printer() { return m_printer; }
    HtmlPreview* editor() const { return m_pEditor; }
    int margin() const { return m_margin; }
    int fontSize() const { return m_fontSize; }
    bool saved() const { return m_saved; }
    // The page margin in screen pixels.
    int marginPixels() const;

private slots:
    void editReport();
    void docChanged();
    bool fileSave();
    bool fileSaveAs();
    void filePrint();
    void filePrintPdf();
    void marginSize(int index);
    void setPortrait();
    void setLandscape();
    void enlargeFont();
    void decreaseFont();
    void emailReport();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildToolbars();
    void layoutPages();
    bool confirmClose();
    // Writes the document over the report's main file.
    bool writeDocument();
    void setBaseUrl();

    int m_margin = 5;
    int m_fontSize = 8;
    QAction* m_pPortrait = nullptr;
    QAction* m_pLandscape = nullptr;
    QAction* m_pDecreaseFont = nullptr;
    QAction* m_pEnlargeFont = nullptr;
    QTextDocument* m_pDocument = nullptr;
    PreviewView* m_pView = nullptr;
    QPrinter m_printer{QPrinter::HighResolution};
    HtmlPreview* m_pEditor = nullptr;
    AReport* m_pReport;
    bool m_saved = false;
    QString m_title;
    // The e-mail copies of the page, kept until the window closes, since the mail program may
    // read its attachments after it was handed the message.
    std::unique_ptr<QTemporaryDir> m_pMailFolder;
};

} // namespace reporter_velm
