/*
 * Shows a frameless bubble near the cursor that describes one of several entities, plus a small
 * second window drawn as the tip pointing at the cursor. The constructor fills in the texts first
 * and positions afterwards, because the placement needs the bubble's final size. Stepping through
 * the entities refills the texts in place and does not position the bubble again. The bubble
 * removes itself through deferred deletion when it is closed, when its menu is invoked or when a
 * window it watches moves, and its destructor then informs the TosSys object.
 */
#include "infobubble/tos_bubble.h"

#include "bss/an_application.h"

#include <QApplication>
#include <QBitmap>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QPixmap>
#include <QScreen>

namespace tos {

namespace {

// The tip window's side, and how far the bubble keeps from the cursor.
constexpr int kTip = 25;
// Smaller than kTip, so the tip window reaches 5 pixels over the bubble's edge and the two look
// joined.
constexpr int kGap = 20;
// How far a bubble without a tip keeps from the cursor.
constexpr int kEdgeGap = 5;

const char* const kStyleSheet =
    "#tosuBubbleWidget{font-weight:bold;background-color:#d2d2d2;}#m_frameCaption{background-color:#707070;"
    "color:#fff;}#m_frameCaption QPushButton{background-color:#707070;color:#fff;}";

} // namespace

// Tries the four corners around the cursor in order: below right, below left, above right, above
// left; the first that fits wholly on the screen wins. With a 1024x768 screen, a 200x100 bubble
// and the cursor at (900, 300), below right would end at x 1120, so below left is taken: bubble at
// (680, 320), tip at (875, 300).
TosBubble::Placement TosBubble::place(const QSize& screen, const QSize& bubble, const QPoint& cursor)
{
    const int w = bubble.width();
    const int h = bubble.height();
    const auto fits = [&](const QPoint& p) {
        return p.x() >= 0 && p.y() >= 0 && p.x() + w <= screen.width() && p.y() + h <= screen.height();
    };
    const QPoint corners[] = {{cursor.x() + kGap, cursor.y() + kGap},
                              {cursor.x() - w - kGap, cursor.y() + kGap},
                              {cursor.x() + kGap, cursor.y() - h - kGap},
                              {cursor.x() - w - kGap, cursor.y() - h - kGap}};
    Placement placement;
    for (const QPoint& corner : corners) {
        if (!fits(corner))
            continue;
        const bool right = cursor.x() < corner.x();
        const bool below = cursor.y() < corner.y();
        placement.position = corner;
        placement.tip = right ? (below ? QStringLiteral(":/images/bubbleplt") : QStringLiteral(":/images/bubbleplb"))
                              : (below ? QStringLiteral(":/images/bubbleprt") : QStringLiteral(":/images/bubbleprb"));
        placement.pointerPosition = QPoint(right ? cursor.x() : cursor.x() - kTip, below ? cursor.y() : cursor.y() - kTip);
        return placement;
    }
    // No corner fits, so the bubble goes to the right screen edge and the tip name stays empty. A
    // 200x375 bubble with the cursor at (500, 380) on 1024x768 lands at (824, 385), ending at y
    // 760.
    const QPoint low(screen.width() - w, cursor.y() + kEdgeGap);
    placement.position = fits(low) ? low : QPoint(screen.width() - w, cursor.y() - h - kEdgeGap);
    return placement;
}

TosBubble::TosBubble(TosSys* sys, QWidget* parent, int count, const QPoint& cursor)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_pSys(sys), m_count(count)
{
    setupUi(this);
    connect(m_buttonMenu, &QPushButton::released, this, &TosBubble::invokeMenu);
    connect(m_buttonPrev, &QPushButton::released, this, &TosBubble::fillPrev);
    connect(m_buttonNext, &QPushButton::released, this, &TosBubble::fillNext);
    connect(m_buttonClose, &QPushButton::released, this, &QObject::deleteLater);
    // A bubble opened by a resting mouse leaves the keyboard where it was: the map's Space pan or
    // a search being typed goes on, and its buttons, taking no focus, are never pressed by a key.
    setAttribute(Qt::WA_ShowWithoutActivating);
    for (QPushButton* button : {m_buttonMenu, m_buttonPrev, m_buttonNext, m_buttonClose})
        button->setFocusPolicy(Qt::NoFocus);

    m_pPointer = new QWidget(this, Qt::Window | Qt::FramelessWindowHint);
    m_pPointer->setWindowTitle(QStringLiteral("tosgPointer"));
    m_pPointer->setAttribute(Qt::WA_ShowWithoutActivating);

    // The main window and the parent are both watched for moves, see eventFilter(). If they are
    // the same widget, Qt keeps a single filter entry.
    if (QWidget* main = bss::AnApplication::mainWindow())
        main->installEventFilter(this);
    if (parent != nullptr)
        parent->installEventFilter(this);
    setWindowOpacity(0.8);
    // The built-in look applies only when the application has no style sheet of its own.
    if (qApp->styleSheet().isEmpty())
        setStyleSheet(QString::fromLatin1(kStyleSheet));

    showEntity();
    placeAt(cursor);
}

TosBubble::~TosBubble()
{
    // A bubble that an old deferred deletion removes after a newer one opened leaves the newer
    // one's entities alone.
    if (m_pSys != nullptr && m_pSys->m_pBubble.data() == this)
        m_pSys->bubbleDestroyed();
    // Deleting the child here is sound: it takes itself off this widget's child list, so QWidget
    // does not delete it again.
    delete m_pPointer;
}

void TosBubble::showEntity()
{
    QString name, type, description;
    m_pSys->entityInfo(m_index, name, type, description);
    m_textName->setText(name);
    m_textType->setText(type);
    m_textDesc->setText(description);
    m_textName->setToolTip(name);
    m_textType->setToolTip(type);
    m_textDesc->setToolTip(name);
    // The index counts from 0 while the text counts from 1: index 0 of 3 reads "entity 1 of 3"
    // with Prev disabled.
    m_buttonPrev->setEnabled(m_index > 0);
    m_buttonNext->setEnabled(m_index < m_count - 1);
    m_textNum->setText(tr("entity %1 of %2").arg(m_index + 1).arg(m_count));
    m_pSys->showStatusBarMessage(name + QStringLiteral(" (") + type + QStringLiteral(") ") + description, QString(),
                                 -1);
    // Fits the window to the new texts; placeAt() reads the resulting size.
    adjustSize();
    if (layout() != nullptr)
        layout()->activate();
}

void TosBubble::placeAt(const QPoint& cursor)
{
    QSize screen(1024, 768);
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        screen = primary->geometry().size();
    const Placement placement = place(screen, size(), cursor);
    move(placement.position);
    show();
    // An empty tip name means the edge placement was used, so the pointer window stays hidden.
    if (placement.tip.isEmpty())
        return;
    const QPixmap tip(placement.tip);
    QPalette palette = m_pPointer->palette();
    palette.setBrush(m_pPointer->backgroundRole(), QBrush(tip));
    m_pPointer->setPalette(palette);
    m_pPointer->setAutoFillBackground(true);
    m_pPointer->setFixedSize(tip.size());
    // Cuts the window to the picture's opaque pixels, so no square shows around the tip.
    if (!tip.mask().isNull())
        m_pPointer->setMask(tip.mask());
    m_pPointer->move(placement.pointerPosition);
    m_pPointer->show();
}

void TosBubble::invokeMenu()
{
    // Deletion waits for the event loop, so m_pSys can still be used on the next line.
    deleteLater();
    emit m_pSys->copyMouseContextMenu();
}

void TosBubble::fillPrev()
{
    if (m_index > 0)
        --m_index;
    showEntity();
}

void TosBubble::fillNext()
{
    if (m_index < m_count - 1)
        ++m_index;
    showEntity();
}

bool TosBubble::event(QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        // The map window's keys keep working while the bubble has the focus.
        if (QWidget* main = bss::AnApplication::mainWindow()) {
            const auto* key = static_cast<QKeyEvent*>(e);
            QKeyEvent forwarded(QEvent::Shortcut, key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                                static_cast<quint16>(key->count()));
            QApplication::sendEvent(main, &forwarded);
        }
        // The press skips QWidget::event(), so the bubble's own key handling never runs.
        return false;
    }
    return QWidget::event(e);
}

bool TosBubble::eventFilter(QObject* watched, QEvent* e)
{
    // The bubble's place was computed once from the cursor, so a moved window would leave it
    // pointing at the wrong spot. Repeated moves during a drag are harmless, since deleteLater()
    // deletes only once.
    if (e->type() == QEvent::Move && (watched == parentWidget() || watched == bss::AnApplication::mainWindow()))
        deleteLater();
    // The watched window must still receive its event, hence false.
    return false;
}

} // namespace tos
