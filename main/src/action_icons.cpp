/*
 * Gives an action an icon by its identifier: the desktop theme's icon if there is one, else a
 * picture painted here, else a badge with the first letter of the action's text. The small helpers
 * paint shapes, and a table joins them into a drawing per action. A drawing runs once for each
 * offered size on a fresh painter, so it may leave pen, brush and transform changed; within one
 * drawing, though, later steps inherit what the earlier ones left. Filled shapes cover what was
 * painted before them, so the order of calls decides what lies on top.
 */
#include "main/action_icons.h"

#include <QAction>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <functional>

namespace tavila {

namespace {

// Drawn on a 24 x 24 grid and scaled to each size the icon offers.
using Drawing = std::function<void(QPainter&)>;

// The drawings read these colours when they run, not when the table below is built.
const QColor kInk(55, 71, 79);
const QColor kBlue(30, 136, 229);
const QColor kGreen(67, 160, 71);
const QColor kRed(229, 57, 53);
const QColor kAmber(255, 179, 0);
const QColor kPaper(250, 250, 250);

// Sets the pen only; the brush stays as the caller left it. The width is in grid units and grows
// with the painter's scale: 1.5 becomes 1 pixel in the 16 pixel icon and 3 pixels in the 48 pixel
// one.
void pen(QPainter& p, const QColor& colour, double width = 1.5)
{
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

// The title bar is 3.5 units high but at most a third of the frame, so that small windows keep a
// body: a frame 17 high gets 3.5, one 8 high gets about 2.7. The brush is left blue, so a caller
// that fills something afterwards must set its own.
void window(QPainter& p, const QRectF& frame)
{
    pen(p, kInk);
    p.setBrush(kPaper);
    p.drawRect(frame);
    p.setBrush(kBlue);
    p.drawRect(QRectF(frame.left(), frame.top(), frame.width(), std::min(3.5, frame.height() / 3)));
}

// The tab goes first, because the body, starting at 7.5, has to cover the tab's lower edge at 9.5.
// The signature is that of a drawing, so the table can name this function directly.
void folder(QPainter& p)
{
    pen(p, kInk);
    p.setBrush(kAmber.darker(115));
    p.drawRoundedRect(QRectF(2.5, 4.5, 8, 5), 1, 1);
    p.setBrush(kAmber);
    p.drawRoundedRect(QRectF(2.5, 7.5, 19, 12), 1.5, 1.5);
}

// The arm is half the length of a stroke, measured from the centre.
void plus(QPainter& p, const QPointF& centre, double arm, const QColor& colour)
{
    pen(p, colour, 2.2);
    p.drawLine(centre - QPointF(arm, 0), centre + QPointF(arm, 0));
    p.drawLine(centre - QPointF(0, arm), centre + QPointF(0, arm));
}

// The arm is measured along each axis, so the cross fills a square of twice that side and its
// strokes are longer than those of a plus with the same arm.
void cross(QPainter& p, const QPointF& centre, double arm)
{
    pen(p, kRed, 2.4);
    p.drawLine(centre - QPointF(arm, arm), centre + QPointF(arm, arm));
    p.drawLine(centre + QPointF(-arm, arm), centre + QPointF(arm, -arm));
}

// A bookmark 11 units wide whose left edge is at x; the point at height 16 cuts the notch into its
// lower end.
void ribbon(QPainter& p, double x, const QColor& colour)
{
    QPainterPath path;
    path.moveTo(x, 3);
    path.lineTo(x + 11, 3);
    path.lineTo(x + 11, 21);
    path.lineTo(x + 5.5, 16);
    path.lineTo(x, 21);
    path.closeSubpath();
    pen(p, kInk);
    p.setBrush(colour);
    p.drawPath(path);
}

// The two ends must differ, since the direction is divided by their distance. The head has a fixed
// size whatever the length of the shaft, so a very short arrow shows as little more than a head.
void arrow(QPainter& p, const QPointF& from, const QPointF& to, const QColor& colour)
{
    pen(p, colour, 2.4);
    p.drawLine(from, to);
    // d is the unit vector along the arrow and n the one across it. From (4,12) to (20,12) they
    // are (1,0) and (0,1), so the two barbs run from the tip back to (15,16) and (15,8).
    const QPointF d = (to - from) / std::hypot(to.x() - from.x(), to.y() - from.y());
    const QPointF n(-d.y(), d.x());
    p.drawLine(to, to - 5 * d + 4 * n);
    p.drawLine(to, to - 5 * d - 4 * n);
}

// The circle has room for about one character. The font size is set in pixels, which here are grid
// units, so the letter scales together with the circle.
void badge(QPainter& p, const QString& text)
{
    pen(p, kBlue.darker(130));
    p.setBrush(kBlue);
    p.drawEllipse(QRectF(2.5, 2.5, 19, 19));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(14);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(2.5, 2.5, 19, 19), Qt::AlignCenter, text);
}

// The lens is centred on (9.5, 9.5), which is where callers put their sign. The wide pen of the
// handle stays set, so a caller that draws lines must choose its own pen first.
void magnifier(QPainter& p)
{
    pen(p, kInk, 2);
    p.setBrush(kPaper);
    p.drawEllipse(QRectF(3, 3, 13, 13));
    pen(p, kInk, 3.5);
    p.drawLine(QPointF(14.5, 14.5), QPointF(21, 21));
}

void gear(QPainter& p)
{
    pen(p, kInk, 1.2);
    p.setBrush(QColor(120, 144, 156));
    QPainterPath teeth;
    // Eight teeth, 45 degrees apart. The transform turns the tooth about the origin first and then
    // moves it to the middle of the grid; the tooth spans 5.5 to 10.5 units from the centre, so
    // its foot reaches inside the body's radius of 7.5.
    for (int i = 0; i < 8; ++i) {
        QTransform turn;
        turn.translate(12, 12);
        turn.rotate(i * 45);
        teeth.addPolygon(turn.map(QPolygonF(QRectF(-2, -10.5, 4, 5))));
    }
    teeth.addEllipse(QPointF(12, 12), 7.5, 7.5);
    p.drawPath(teeth.simplified());
    p.setBrush(kPaper);
    p.drawEllipse(QPointF(12, 12), 3, 3);
}

// A pushpin standing at x: a red head on a needle.
void pin(QPainter& p, double x)
{
    // The needle goes first: it starts at 11, inside the head, which reaches down to 13 and hides
    // the joint.
    pen(p, kInk, 2);
    p.drawLine(QPointF(x, 11), QPointF(x, 22));
    pen(p, kRed.darker(130), 1.2);
    p.setBrush(kRed);
    p.drawEllipse(QPointF(x, 7.5), 5.5, 5.5);
}

// The GPS position: a blue ring with its dot, at a centre and a radius.
void gpsMark(QPainter& p, const QPointF& centre, double radius)
{
    // The ring is filled, so it hides what lies under it. The dot has two fifths of the radius, 3
    // units for a ring of 7.5, and is painted without an outline; callers that draw lines
    // afterwards must set a pen again.
    pen(p, kBlue, 1.8);
    p.setBrush(kPaper);
    p.drawEllipse(centre, radius, radius);
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawEllipse(centre, radius * 0.4, radius * 0.4);
}

// The id is matched exactly, case included, against the action's identifier; the theme name is
// looked up first, and the drawing runs only when the theme has no such icon.
struct Known {
    const char* id;
    const char* theme;
    Drawing draw;
};

// Searched from the top, so with two entries of one id the first would win. An action without an
// entry still gets a letter badge.
const Known kKnown[] = {
    {"FILE_OPEN", "document-open", folder},
    {"FILE_CLOSE", "document-close",
     [](QPainter& p) {
         folder(p);
         cross(p, QPointF(16, 15), 4);
     }},
    {"POSITION_MARK_ADD", "bookmark-new",
     [](QPainter& p) {
         ribbon(p, 3, kBlue);
         plus(p, QPointF(18, 17), 4, kGreen);
     }},
    {"POSITION_MARKS_EDIT", "user-bookmarks",
     [](QPainter& p) {
         ribbon(p, 3, kBlue.lighter(140));
         ribbon(p, 9, kBlue);
     }},
    {"FILE_PRINT", "document-print",
     [](QPainter& p) {
         pen(p, kInk);
         p.setBrush(kPaper);
         p.drawRect(QRectF(7, 3, 10, 7));
         p.setBrush(QColor(120, 144, 156));
         p.drawRoundedRect(QRectF(3, 9, 18, 9), 1.5, 1.5);
         p.setBrush(kPaper);
         p.drawRect(QRectF(7, 14, 10, 7));
     }},
    {"APP_SETTINGS", "preferences-system", gear},
    {"FILE_EXIT", "application-exit",
     [](QPainter& p) {
         pen(p, kInk);
         p.setBrush(QColor(161, 136, 127));
         p.drawRect(QRectF(3.5, 3, 10, 18));
         arrow(p, QPointF(10, 12), QPointF(21, 12), kRed);
     }},
    {"VIEW_LAYOUTS", "preferences-desktop",
     [](QPainter& p) {
         window(p, QRectF(2.5, 3.5, 19, 17));
         // Replaces the pen left by the window with a thinner one for the dividing lines.
         pen(p, kInk, 1.2);
         p.drawLine(QPointF(8.5, 7), QPointF(8.5, 20.5));
         p.drawLine(QPointF(8.5, 15), QPointF(21.5, 15));
     }},
    {"VIEW_TOOLBARS", "configure-toolbars",
     [](QPainter& p) {
         window(p, QRectF(2.5, 3.5, 19, 17));
         p.setPen(Qt::NoPen);
         p.setBrush(kAmber);
         for (const double x : {4.5, 9.5, 14.5})
             p.drawRect(QRectF(x, 9, 4, 4));
     }},
    {"WINDOW_CASCADE", "window-cascade",
     [](QPainter& p) {
         for (const double o : {0.0, 4.0, 8.0})
             window(p, QRectF(2.5 + o, 2.5 + o, 11, 10));
     }},
    {"WINDOW_TILE", "window-tile",
     [](QPainter& p) {
         // Columns and rows are each one unit apart: the left windows end at 11.5 and the right
         // ones begin at 12.5.
         for (const double x : {2.5, 12.5})
             for (const double y : {3.5, 12.5})
                 window(p, QRectF(x, y, 9, 8));
     }},
    {"HELP_CONTENTS", "help-contents", [](QPainter& p) { badge(p, QStringLiteral("?")); }},
    {"HELP_ABOUT", "help-about", [](QPainter& p) { badge(p, QStringLiteral("i")); }},
    {"MAP_NEW_WINDOW", "window-new",
     [](QPainter& p) {
         window(p, QRectF(2.5, 3.5, 15, 13));
         plus(p, QPointF(18, 18), 4, kGreen);
     }},
    {"MAP_COPY", "edit-copy",
     [](QPainter& p) {
         pen(p, kInk);
         p.setBrush(kPaper);
         p.drawRect(QRectF(3.5, 3.5, 11, 13));
         p.drawRect(QRectF(9.5, 7.5, 11, 13));
     }},
    {"MAP_SAVE_IMAGE", "document-save-as",
     [](QPainter& p) {
         pen(p, kInk);
         p.setBrush(QColor(187, 222, 251));
         p.drawRect(QRectF(2.5, 4.5, 19, 15));
         p.setBrush(kAmber);
         p.drawEllipse(QPointF(16, 9), 2, 2);
         p.setBrush(kGreen);
         p.drawPolygon(QPolygonF({QPointF(3, 19), QPointF(9, 11), QPointF(14, 16), QPointF(17, 13),
                                  QPointF(21, 19)}));
     }},
    {"MAP_FULL_SCREEN", "view-fullscreen",
     [](QPainter& p) {
         pen(p, kInk, 2.2);
         for (const QPointF& corner : {QPointF(3, 3), QPointF(21, 3), QPointF(3, 21), QPointF(21, 21)}) {
             // Both arms point towards the middle of the picture: from the corner (21, 3) they run
             // to (15, 3) and (21, 9).
             const double dx = corner.x() < 12 ? 6 : -6;
             const double dy = corner.y() < 12 ? 6 : -6;
             p.drawLine(corner, corner + QPointF(dx, 0));
             p.drawLine(corner, corner + QPointF(0, dy));
         }
     }},
    {"MAP_UNDO", "go-previous", [](QPainter& p) { arrow(p, QPointF(20, 12), QPointF(4, 12), kBlue); }},
    {"MAP_REDO", "go-next", [](QPainter& p) { arrow(p, QPointF(4, 12), QPointF(20, 12), kBlue); }},
    {"MAP_GOTO", "go-jump",
     [](QPainter& p) {
         pen(p, kInk, 1.6);
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QPointF(12, 12), 7, 7);
         for (const QLineF& tick : {QLineF(12, 1.5, 12, 7), QLineF(12, 17, 12, 22.5), QLineF(1.5, 12, 7, 12),
                                    QLineF(17, 12, 22.5, 12)})
             p.drawLine(tick);
         p.setPen(Qt::NoPen);
         p.setBrush(kRed);
         p.drawEllipse(QPointF(12, 12), 2.5, 2.5);
     }},
    {"MAP_ZOOM_IN", "zoom-in",
     [](QPainter& p) {
         magnifier(p);
         plus(p, QPointF(9.5, 9.5), 3.5, kInk);
     }},
    {"MAP_ZOOM_OUT", "zoom-out",
     [](QPainter& p) {
         magnifier(p);
         pen(p, kInk, 2.2);
         p.drawLine(QPointF(6, 9.5), QPointF(13, 9.5));
     }},
    {"MAP_ZOOM_OVERVIEW", "zoom-fit-best",
     [](QPainter& p) {
         magnifier(p);
         pen(p, kBlue, 1.4);
         p.setBrush(Qt::NoBrush);
         p.drawRect(QRectF(6.5, 6.5, 6, 6));
     }},
    {"MAP_NORTH_UP", "object-rotate-left",
     [](QPainter& p) {
         pen(p, kInk, 1.2);
         p.setBrush(kRed);
         // The two triangles share the edge from (8, 12) to (16, 12), so they form one needle with
         // its red half pointing up.
         p.drawPolygon(QPolygonF({QPointF(12, 2), QPointF(16, 12), QPointF(8, 12)}));
         p.setBrush(kPaper);
         p.drawPolygon(QPolygonF({QPointF(12, 22), QPointF(16, 12), QPointF(8, 12)}));
     }},
    {"PUSHPINS_SHOW", "mark-location", [](QPainter& p) { pin(p, 12); }},
    {"mpvAddPushpin", "list-add",
     [](QPainter& p) {
         pin(p, 9);
         plus(p, QPointF(18, 17), 4, kGreen);
     }},
    {"PUSHPIN_REMOVE", "list-remove",
     [](QPainter& p) {
         pin(p, 9);
         cross(p, QPointF(18, 17), 3.5);
     }},
    {"PUSHPIN_COPY", "edit-paste",
     [](QPainter& p) {
         pen(p, kInk);
         p.setBrush(kPaper);
         p.drawRect(QRectF(11.5, 9.5, 10, 12));
         pin(p, 7);
     }},
    {"UO_ZOOM", "zoom-fit-selection",
     [](QPainter& p) {
         magnifier(p);
         p.setPen(Qt::NoPen);
         p.setBrush(kRed);
         p.drawEllipse(QPointF(9.5, 9.5), 2.5, 2.5);
     }},
    {"UO_HIGHLIGHT", "format-fill-color",
     [](QPainter& p) {
         p.setPen(Qt::NoPen);
         p.setBrush(QColor(255, 235, 59));
         p.drawRect(QRectF(2, 13, 20, 7));
         pen(p, kInk, 1.2);
         p.setBrush(QColor(255, 152, 0));
         p.drawPolygon(QPolygonF({QPointF(9, 14), QPointF(18, 3), QPointF(22, 6), QPointF(13, 17)}));
     }},
    {"UO_DELETE", "edit-delete", [](QPainter& p) { cross(p, QPointF(12, 12), 7); }},
    {"PUSHPIN_NAMES", "format-text-bold",
     [](QPainter& p) {
         QFont font(QStringLiteral("DejaVu Sans"));
         font.setBold(true);
         font.setPixelSize(15);
         p.setFont(font);
         p.setPen(kInk);
         p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, QStringLiteral("Ab"));
     }},
    {"PUSHPIN_DESCRIPTIONS", "format-justify-left",
     [](QPainter& p) {
         pen(p, kInk, 2);
         // The last line stops at 13 instead of 21, like the end of a paragraph.
         for (const double y : {5.0, 10.0, 15.0, 20.0})
             p.drawLine(QPointF(3, y), QPointF(y == 20.0 ? 13 : 21, y));
     }},
    {"toolsMouseZoomAction", "zoom-select",
     [](QPainter& p) {
         pen(p, kBlue, 1.4);
         p.setPen(QPen(kBlue, 1.4, Qt::DashLine));
         p.setBrush(Qt::NoBrush);
         p.drawRect(QRectF(2.5, 2.5, 19, 19));
         // The translation is scaled too, so a point x lands at 0.75 * (x + 4): the lens centre
         // 9.5 at about 10.1 and the handle's end 21 at 18.75, inside the dashed frame. The change
         // of scale stays on the painter, so anything added after the magnifier would be shrunk as
         // well.
         p.scale(0.75, 0.75);
         p.translate(4, 4);
         magnifier(p);
     }},
    {"toolsMouseGrabberAction", "transform-move",
     [](QPainter& p) {
         arrow(p, QPointF(12, 12), QPointF(12, 2.5), kInk);
         arrow(p, QPointF(12, 12), QPointF(12, 21.5), kInk);
         arrow(p, QPointF(12, 12), QPointF(2.5, 12), kInk);
         arrow(p, QPointF(12, 12), QPointF(21.5, 12), kInk);
     }},
    {"toolsMouseRotateAction", "transform-rotate",
     [](QPainter& p) {
         pen(p, kInk, 2.2);
         p.setBrush(Qt::NoBrush);
         // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
         // The arc starts at 30 degrees and ends at 320, leaving a gap of 70; the short arrow puts
         // its head at the start, so the turn reads as clockwise.
         p.drawArc(QRectF(4, 4, 16, 16), 30 * 16, 290 * 16);
         arrow(p, QPointF(18.9, 7), QPointF(19.9, 8.2), kInk);
     }},
    {"GPS_TRACK_COM", "network-wired",
     [](QPainter& p) {
         gpsMark(p, QPointF(10, 10), 7.5);
         pen(p, kInk, 2);
         p.drawLine(QPointF(15, 15), QPointF(21, 21));
     }},
    {"GPS_TRACK_TCPIP", "network-workgroup",
     [](QPainter& p) {
         gpsMark(p, QPointF(10, 10), 7.5);
         pen(p, kInk, 1.4);
         p.setBrush(kGreen);
         p.drawRect(QRectF(15.5, 15.5, 6, 6));
     }},
    {"GPS_REPLAY", "media-playback-start",
     [](QPainter& p) {
         gpsMark(p, QPointF(9, 9), 6.5);
         p.setPen(Qt::NoPen);
         p.setBrush(kGreen);
         p.drawPolygon(QPolygonF({QPointF(13, 12), QPointF(22, 17.5), QPointF(13, 23)}));
     }},
    {"GPS_STOP", "media-playback-stop",
     [](QPainter& p) {
         p.setPen(Qt::NoPen);
         p.setBrush(kRed);
         p.drawRoundedRect(QRectF(5, 5, 14, 14), 2, 2);
     }},
    {"GPS_POSITIONS", "view-list-details",
     [](QPainter& p) {
         pen(p, kInk, 2);
         for (const double y : {5.0, 10.0, 15.0, 20.0})
             p.drawLine(QPointF(9, y), QPointF(21, y));
         p.setPen(Qt::NoPen);
         p.setBrush(kBlue);
         for (const double y : {5.0, 10.0, 15.0, 20.0})
             p.drawEllipse(QPointF(4.5, y), 1.8, 1.8);
     }},
    {"GPS_CENTER", "zoom-original",
     [](QPainter& p) {
         pen(p, kInk, 1.4);
         p.setBrush(Qt::NoBrush);
         p.drawRect(QRectF(2.5, 2.5, 19, 19));
         gpsMark(p, QPointF(12, 12), 5.5);
     }},
    {"GPS_ROTATE", "object-rotate-right",
     [](QPainter& p) {
         pen(p, kInk, 2.2);
         p.setBrush(Qt::NoBrush);
         p.drawArc(QRectF(4, 4, 16, 16), 30 * 16, 290 * 16);
         arrow(p, QPointF(18.9, 7), QPointF(19.9, 8.2), kInk);
         gpsMark(p, QPointF(12, 12), 3.5);
     }},
};

// Paints the drawing anew for each size instead of scaling one picture, which keeps the lines
// sharp. Pixmaps need the Qt application object, so this cannot run before it exists.
QIcon drawnIcon(const Drawing& draw)
{
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48}) {
        QPixmap picture(size, size);
        // A new pixmap has undefined contents; without this the background would not be
        // transparent.
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.scale(size / 24.0, size / 24.0);
        draw(p);
        // Painting must be finished before the pixmap is handed on to the icon.
        p.end();
        icon.addPixmap(picture);
    }
    return icon;
}

} // namespace

// The result is never a null icon, even for an unknown id with an empty text.
QIcon actionIcon(const QString& actionId, const QString& text)
{
    for (const Known& known : kKnown) {
        if (actionId == QLatin1String(known.id)) {
            const QIcon themed = QIcon::fromTheme(QString::fromLatin1(known.theme));
            return themed.isNull() ? drawnIcon(known.draw) : themed;
        }
    }
    // The ampersands that mark menu shortcuts are dropped before the first letter is taken:
    // "&Open" gives "O". A text of blanks or ampersands alone leaves nothing and falls back to the
    // question mark.
    QString letter = QString(text).remove(QLatin1Char('&')).trimmed().left(1).toUpper();
    if (letter.isEmpty())
        letter = QStringLiteral("?");
    return drawnIcon([letter](QPainter& p) { badge(p, letter); });
}

// The hash key, not a property of the action, serves as the identifier. Null actions are skipped
// and an icon already set is kept, so calling this again changes only actions that still have
// none.
void giveActionsIcons(const QHash<QString, QAction*>& actions)
{
    for (auto it = actions.cbegin(); it != actions.cend(); ++it)
        if (it.value() && it.value()->icon().isNull())
            it.value()->setIcon(actionIcon(it.key(), it.value()->text()));
}

} // namespace tavila
