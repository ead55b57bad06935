#pragma once

// The report's text editor, opened from the print preview over a copy of its document: undo,
// redo and the clipboard, character formats, alignment, colour, list styles, font family and
// size. Closing it with Save hands the edited text to the preview (docChanged); Discard drops it.

#include <QMainWindow>
#include <QTextCharFormat>

class QAction;
class QActionGroup;
class QComboBox;
class QFontComboBox;
class QPrinter;
class QTextDocument;
class QTextEdit;

namespace reporter_velm {

class HtmlPreview : public QMainWindow {
    Q_OBJECT

public:
    // The printer is put into full-page mode.
    HtmlPreview(QTextDocument* document, QWidget* parent, QPrinter* printer);

    // The edited copy.
    QTextDocument* document() const;
    QTextEdit* textEdit() const { return m_pTextEdit; }

    // The colour dialog of the editor; an invalid colour when it was cancelled. An answerer takes
    // the dialog's place (tests, unattended runs); null restores the dialog.
    using ColourAnswerer = QColor (*)(const QColor& initial);
    static void setColourAnswerer(ColourAnswerer answerer);

signals:
    void docChanged();

private slots:
    void textBold();
    void textUnderline();
    void textItalic();
    void textFamily(const QString& family);
    void textSize(const QString& size);
    void textStyle(int index);
    void textColor();
    void textAlign(QAction* action);
    void currentCharFormatChanged(const QTextCharFormat& format);
    void cursorPositionChanged();
    void clipboardDataChanged();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildEditToolbar();
    void buildFormatToolbars();
    void applyCharFormat(const QTextCharFormat& format);
    void showFontState(const QFont& font);
    void showColorState(const QColor& colour);
    void showAlignmentState(Qt::Alignment alignment);
    bool confirmClose();

    QTextEdit* m_pTextEdit = nullptr;
    QAction* m_pUndo = nullptr;
    QAction* m_pRedo = nullptr;
    QAction* m_pCut = nullptr;
    QAction* m_pCopy = nullptr;
    QAction* m_pPaste = nullptr;
    QAction* m_pBold = nullptr;
    QAction* m_pItalic = nullptr;
    QAction* m_pUnderline = nullptr;
    QAction* m_pLeft = nullptr;
    QAction* m_pCenter = nullptr;
    QAction* m_pRight = nullptr;
    QAction* m_pJustify = nullptr;
    QAction* m_pColour = nullptr;
    QComboBox* m_pStyle = nullptr;
    QFontComboBox* m_pFont = nullptr;
    QComboBox* m_pSize = nullptr;
};

} // namespace reporter_velm
