/*
 * An editor window for a report, working on its own copy of the document. Control runs two ways:
 * toolbar actions build a partial format and merge it into the text, while the editor's signals
 * about format and cursor changes update the toolbar through the show methods. The toolbars must
 * be built before the editor is set up, since the constructor then connects and updates their
 * actions. On closing with changes the user is asked, and choosing to save emits docChanged for
 * others to act on.
 */
#include "velm/preview/html_preview.h"

#include "bss/an_application.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QPixmap>
#include <QPrinter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QToolBar>

namespace reporter_velm {

namespace {

// Shared by all preview windows; while it is null, textColor opens the colour dialog.
HtmlPreview::ColourAnswerer g_colourAnswerer = nullptr;

QIcon buttonIcon(const char* name)
{
    return QIcon(QStringLiteral(":/buttons/") + QLatin1String(name));
}

} // namespace

void HtmlPreview::setColourAnswerer(ColourAnswerer answerer)
{
    g_colourAnswerer = answerer;
}

HtmlPreview::HtmlPreview(QTextDocument* document, QWidget* parent, QPrinter* printer) : QMainWindow(parent)
{
    // The printer is optional. In full-page mode its origin is the corner of the sheet instead of
    // that of the printable area.
    if (printer)
        printer->setFullPage(true);
    // The "[*]" marks where Qt shows the modified sign once setWindowModified is given true.
    setWindowTitle(tr("%1[*]").arg(tr("Report preview")));
    buildEditToolbar();
    buildFormatToolbars();
    setIconSize(QSize(16, 16));

    m_pTextEdit = new QTextEdit(this);
    // The editor is the copy's parent and frees it. The caller's document is only read.
    QTextDocument* copy = document->clone(m_pTextEdit);
    // Cloning inserts the text as one edit; the editor starts from the copy as it is, with nothing
    // to undo and nothing changed. The clone does not take the base the pictures resolve against.
    copy->clearUndoRedoStacks();
    copy->setModified(false);
    copy->setBaseUrl(document->baseUrl());
    m_pTextEdit->setDocument(copy);
    connect(m_pTextEdit, &QTextEdit::currentCharFormatChanged, this, &HtmlPreview::currentCharFormatChanged);
    connect(m_pTextEdit, &QTextEdit::cursorPositionChanged, this, &HtmlPreview::cursorPositionChanged);
    setCentralWidget(m_pTextEdit);
    resize(800, 600);
    m_pTextEdit->setFocus();

    // The signals connected above report later changes only, so the toolbar's starting state is
    // set by hand.
    showFontState(m_pTextEdit->font());
    showColorState(m_pTextEdit->textColor());
    showAlignmentState(m_pTextEdit->alignment());

    connect(copy, &QTextDocument::modificationChanged, this, &QWidget::setWindowModified);
    connect(copy, &QTextDocument::undoAvailable, m_pUndo, &QAction::setEnabled);
    connect(copy, &QTextDocument::redoAvailable, m_pRedo, &QAction::setEnabled);
    // Brings title and buttons in line with the copy at once, for the same reason.
    setWindowModified(copy->isModified());
    m_pUndo->setEnabled(copy->isUndoAvailable());
    m_pRedo->setEnabled(copy->isRedoAvailable());

    connect(m_pUndo, &QAction::triggered, m_pTextEdit, &QTextEdit::undo);
    connect(m_pRedo, &QAction::triggered, m_pTextEdit, &QTextEdit::redo);
    connect(m_pCut, &QAction::triggered, m_pTextEdit, &QTextEdit::cut);
    connect(m_pCopy, &QAction::triggered, m_pTextEdit, &QTextEdit::copy);
    connect(m_pPaste, &QAction::triggered, m_pTextEdit, &QTextEdit::paste);
    // A new editor has no selection; copyAvailable switches both actions from here on.
    m_pCut->setEnabled(false);
    m_pCopy->setEnabled(false);
    connect(m_pTextEdit, &QTextEdit::copyAvailable, m_pCut, &QAction::setEnabled);
    connect(m_pTextEdit, &QTextEdit::copyAvailable, m_pCopy, &QAction::setEnabled);
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &HtmlPreview::clipboardDataChanged);
}

// Gives the edited copy, not the document passed to the constructor. It belongs to the editor and
// does not outlive it.
QTextDocument* HtmlPreview::document() const
{
    return m_pTextEdit->document();
}

// Only creates the actions; the constructor connects them, because the editor does not exist yet.
void HtmlPreview::buildEditToolbar()
{
    QToolBar* bar = addToolBar(tr("Edit Actions"));
    m_pUndo = bar->addAction(buttonIcon("editundo.png"), tr("&Undo"));
    m_pUndo->setShortcut(QKeySequence::Undo);
    m_pRedo = bar->addAction(buttonIcon("editredo.png"), tr("&Redo"));
    m_pRedo->setShortcut(QKeySequence::Redo);
    m_pCut = bar->addAction(buttonIcon("editcut.png"), tr("Cu&t"));
    m_pCut->setShortcut(QKeySequence::Cut);
    m_pCopy = bar->addAction(buttonIcon("editcopy.png"), tr("&Copy"));
    m_pCopy->setShortcut(QKeySequence::Copy);
    m_pPaste = bar->addAction(buttonIcon("editpaste.png"), tr("&Paste"));
    m_pPaste->setShortcut(QKeySequence::Paste);
    // The clipboard's signal reports only later changes, so its present content is checked here.
    // Its data may be null.
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    m_pPaste->setEnabled(clip && !clip->text().isEmpty());
}

// Connects its actions straight away, unlike the edit toolbar: the slots belong to this window and
// run only when the user acts, by which time the editor exists.
void HtmlPreview::buildFormatToolbars()
{
    QToolBar* bar = addToolBar(tr("Format Actions"));
    m_pBold = bar->addAction(buttonIcon("textbold.png"), tr("&Bold"), this, &HtmlPreview::textBold);
    m_pBold->setShortcut(Qt::CTRL | Qt::Key_B);
    QFont bold;
    bold.setWeight(QFont::Bold);
    m_pBold->setFont(bold);
    m_pBold->setCheckable(true);
    m_pItalic = bar->addAction(buttonIcon("textitalic.png"), tr("&Italic"), this, &HtmlPreview::textItalic);
    m_pItalic->setShortcut(Qt::CTRL | Qt::Key_I);
    QFont italic;
    italic.setItalic(true);
    m_pItalic->setFont(italic);
    m_pItalic->setCheckable(true);
    m_pUnderline = bar->addAction(buttonIcon("textunder.png"), tr("&Underline"), this, &HtmlPreview::textUnderline);
    m_pUnderline->setShortcut(Qt::CTRL | Qt::Key_U);
    QFont underline;
    underline.setUnderline(true);
    m_pUnderline->setFont(underline);
    m_pUnderline->setCheckable(true);

    // An action group is exclusive by default, so checking one alignment unchecks the others, and
    // one signal serves all four.
    auto* group = new QActionGroup(this);
    connect(group, &QActionGroup::triggered, this, &HtmlPreview::textAlign);
    const auto alignAction = [&](const char* icon, const QString& text, QKeyCombination key) {
        QAction* action = group->addAction(buttonIcon(icon), text);
        action->setShortcut(key);
        action->setCheckable(true);
        return action;
    };
    m_pLeft = alignAction("textleft.png", tr("&Left"), Qt::CTRL | Qt::Key_L);
    m_pCenter = alignAction("textcenter.png", tr("C&enter"), Qt::CTRL | Qt::Key_E);
    m_pRight = alignAction("textright.png", tr("&Right"), Qt::CTRL | Qt::Key_R);
    m_pJustify = alignAction("textjustify.png", tr("&Justify"), Qt::CTRL | Qt::Key_J);
    bar->addActions(group->actions());

    // A starting icon only; showColorState replaces it with the colour at the cursor.
    QPixmap black(16, 16);
    black.fill(Qt::black);
    m_pColour = bar->addAction(QIcon(black), tr("&Color..."), this, &HtmlPreview::textColor);

    auto* second = new QToolBar(tr("Format Actions"), this);
    // The combo boxes are wide, so this bar may dock only at the top or bottom; the break puts it
    // on a row of its own.
    second->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(second);
    m_pStyle = new QComboBox(second);
    // textStyle relies on this order: index 0 takes the text out of its list, and 1 to 6 pick its
    // list styles.
    for (const QString& item :
         {tr("Standard"), tr("Bullet List (Disc)"), tr("Bullet List (Circle)"), tr("Bullet List (Square)"),
          tr("Ordered List (Decimal)"), tr("Ordered List (Alpha lower)"), tr("Ordered List (Alpha upper)")})
        m_pStyle->addItem(item);
    second->addWidget(m_pStyle);
    // The activated signals of the three boxes fire for the user's choices only. Indexes set by
    // the show methods therefore do not come back as formatting of the text.
    connect(m_pStyle, &QComboBox::activated, this, &HtmlPreview::textStyle);
    m_pFont = new QFontComboBox(second);
    second->addWidget(m_pFont);
    connect(m_pFont, &QComboBox::textActivated, this, &HtmlPreview::textFamily);
    m_pSize = new QComboBox(second);
    m_pSize->setObjectName(QStringLiteral("comboSize"));
    m_pSize->setEditable(true);
    for (const int size : QFontDatabase::standardSizes())
        m_pSize->addItem(QString::number(size));
    // A size missing from the list gives index -1, which leaves nothing selected.
    m_pSize->setCurrentIndex(m_pSize->findText(QString::number(QApplication::font().pointSize())));
    second->addWidget(m_pSize);
    connect(m_pSize, &QComboBox::textActivated, this, &HtmlPreview::textSize);
}

// Merging touches only the properties set in the format, so making text bold keeps its font and
// colour. Without a selection the word under the cursor is changed; textCursor returns a copy, so
// that word does not become selected in the editor. The second merge gives the format to what is
// typed next.
void HtmlPreview::applyCharFormat(const QTextCharFormat& format)
{
    QTextCursor cursor = m_pTextEdit->textCursor();
    if (!cursor.hasSelection())
        cursor.select(QTextCursor::WordUnderCursor);
    cursor.mergeCharFormat(format);
    m_pTextEdit->mergeCurrentCharFormat(format);
}

void HtmlPreview::textBold()
{
    QTextCharFormat format;
    // The action has already been toggled when the slot runs, so isChecked is the state wanted.
    format.setFontWeight(m_pBold->isChecked() ? QFont::Bold : QFont::Normal);
    applyCharFormat(format);
}

void HtmlPreview::textItalic()
{
    QTextCharFormat format;
    format.setFontItalic(m_pItalic->isChecked());
    applyCharFormat(format);
}

void HtmlPreview::textUnderline()
{
    QTextCharFormat format;
    format.setFontUnderline(m_pUnderline->isChecked());
    applyCharFormat(format);
}

void HtmlPreview::textFamily(const QString& family)
{
    QTextCharFormat format;
    format.setFontFamilies({family});
    applyCharFormat(format);
}

void HtmlPreview::textSize(const QString& size)
{
    bool ok = false;
    const double points = size.toDouble(&ok);
    if (!ok || points <= 0)
        return;
    QTextCharFormat format;
    format.setFontPointSize(points);
    applyCharFormat(format);
}

void HtmlPreview::textColor()
{
    const QColor initial = m_pTextEdit->textColor();
    const QColor colour = g_colourAnswerer ? g_colourAnswerer(initial) : QColorDialog::getColor(initial, this);
    // A cancelled dialog returns an invalid colour, and the text stays as it was.
    if (!colour.isValid())
        return;
    QTextCharFormat format;
    format.setForeground(colour);
    applyCharFormat(format);
    showColorState(colour);
}

void HtmlPreview::textAlign(QAction* action)
{
    if (action == m_pLeft)
        m_pTextEdit->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    else if (action == m_pCenter)
        m_pTextEdit->setAlignment(Qt::AlignHCenter);
    else if (action == m_pRight)
        m_pTextEdit->setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    else if (action == m_pJustify)
        m_pTextEdit->setAlignment(Qt::AlignJustify);
}

// Index 0 ends list membership. Any other index gives the blocks at the cursor a list of the
// chosen style, keeping the remaining format of a list they are already in.
void HtmlPreview::textStyle(int index)
{
    QTextCursor cursor = m_pTextEdit->textCursor();
    if (index == 0) {
        // Merging cannot take a block out of its list (an object index of -1 merges as nothing).
        QTextBlockFormat block = cursor.blockFormat();
        block.setObjectIndex(-1);
        cursor.setBlockFormat(block);
        return;
    }
    static constexpr QTextListFormat::Style kStyles[] = {
        QTextListFormat::ListDisc,    QTextListFormat::ListCircle,     QTextListFormat::ListSquare,
        QTextListFormat::ListDecimal, QTextListFormat::ListLowerAlpha, QTextListFormat::ListUpperAlpha};
    // Index 4 picks kStyles[3], the decimal list; an index outside the table falls back to discs.
    const QTextListFormat::Style style = index >= 1 && index <= 6 ? kStyles[index - 1] : QTextListFormat::ListDisc;
    // The edit block makes the indent change and the new list a single undo step.
    cursor.beginEditBlock();
    QTextBlockFormat block = cursor.blockFormat();
    QTextListFormat list;
    if (cursor.currentList()) {
        list = cursor.currentList()->format();
    } else {
        // The list takes over the block's indent, which is then cleared so that it does not count
        // twice: a block at indent 2 becomes a list at 3 with the block at 0.
        list.setIndent(block.indent() + 1);
        block.setIndent(0);
        cursor.setBlockFormat(block);
    }
    list.setStyle(style);
    cursor.createList(list);
    cursor.endEditBlock();
}

void HtmlPreview::currentCharFormatChanged(const QTextCharFormat& format)
{
    showFontState(format.font());
    showColorState(format.foreground().color());
}

// Alignment belongs to the paragraph, not to the character format, so it needs its own update when
// the cursor moves.
void HtmlPreview::cursorPositionChanged()
{
    showAlignmentState(m_pTextEdit->alignment());
}

void HtmlPreview::clipboardDataChanged()
{
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    m_pPaste->setEnabled(clip && !clip->text().isEmpty());
}

void HtmlPreview::showFontState(const QFont& font)
{
    // QFontInfo names the family really used for display, which may differ from the one requested
    // when that is not installed.
    m_pFont->setCurrentIndex(m_pFont->findText(QFontInfo(font).family()));
    // Whole sizes print without decimals, so 12.0 finds "12"; a size not listed clears the choice.
    m_pSize->setCurrentIndex(m_pSize->findText(QString::number(font.pointSizeF())));
    // setChecked does not emit triggered, so showing a state does not run the formatting slots.
    m_pBold->setChecked(font.bold());
    m_pItalic->setChecked(font.italic());
    m_pUnderline->setChecked(font.underline());
}

void HtmlPreview::showColorState(const QColor& colour)
{
    QPixmap picture(16, 16);
    picture.fill(colour);
    m_pColour->setIcon(QIcon(picture));
}

// Tests single bits, so an added AlignAbsolute makes no difference. The group unchecks the
// previous button.
void HtmlPreview::showAlignmentState(Qt::Alignment alignment)
{
    if (alignment & Qt::AlignLeft)
        m_pLeft->setChecked(true);
    else if (alignment & Qt::AlignHCenter)
        m_pCenter->setChecked(true);
    else if (alignment & Qt::AlignRight)
        m_pRight->setChecked(true);
    else if (alignment & Qt::AlignJustify)
        m_pJustify->setChecked(true);
}

// Returns true when the window may close. An unmodified copy closes without a question.
bool HtmlPreview::confirmClose()
{
    if (!m_pTextEdit->document()->isModified())
        return true;
    QMessageBox box(QMessageBox::Warning, tr("Report preview"),
                    tr("The document has been modified.\nDo you want to save your changes?"),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    const int answer = bss::AnApplication::execMessageBox(box);
    if (answer == QMessageBox::Save) {
        // The window writes nothing itself; saving is left to whoever is connected to this signal.
        emit docChanged();
        return true;
    }
    // Discarding also allows the close, but without docChanged, so listeners are not told of the
    // edits.
    return answer != QMessageBox::Cancel;
}

// An ignored event keeps the window open with its edits intact.
void HtmlPreview::closeEvent(QCloseEvent* event)
{
    if (confirmClose())
        event->accept();
    else
        event->ignore();
}

} // namespace reporter_velm
