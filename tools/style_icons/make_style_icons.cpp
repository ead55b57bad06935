// Draws the icons of the sample style album: round badges in the colour of their group with a
// white symbol, and the dots of places. Each PNG carries its centre as "HotSpot", so the badge
// sits on the point it marks. Run: QT_QPA_PLATFORM=offscreen make_style_icons <folder>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>

namespace {

// The symbol functions and the discs of badge() use fixed coordinates centred on 20, 20 and don't
// read this value. Changing it alone would leave the drawing off centre in a larger image or cut
// off in a smaller one.
constexpr int kSize = 40;
const QColor kWhite(255, 255, 255);

using Symbol = std::function<void(QPainter&)>;

QImage canvas(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so without the fill the corners around a disc would
    // show garbage.
    image.fill(Qt::transparent);
    return image;
}

// The hot spot is written into the caller's image, as text that the PNG writer stores with the
// picture, so it has to be set before saving. It is half of each side in whole pixels: 20,20 for a
// 40 pixel badge, 6,6 for a 12 pixel place.
bool save(QImage& image, const QString& folder, const char* name)
{
    image.setText("HotSpot", QString("%1,%2").arg(image.width() / 2).arg(image.height() / 2));
    const QString path = folder + "/" + name;
    // The folder has to exist already, since saving an image doesn't create it.
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// A badge: white rim, coloured disc, the symbol drawn in white on a 40 x 40 grid.
QImage badge(const QColor& colour, const Symbol& symbol)
{
    QImage image = canvas(kSize);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1.2));
    p.setBrush(kWhite);
    // Half the pen lies outside the ellipse, so the rim reaches from 0.9 to 39.1 and stays just
    // inside the 40 pixels.
    p.drawEllipse(QRectF(1.5, 1.5, 37, 37));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(4, 4, 32, 32));
    p.setBrush(kWhite);
    p.setPen(Qt::NoPen);
    // A symbol starts with a white brush and no pen. It may leave both changed, because nothing is
    // drawn after it.
    symbol(p);
    return image;
}

// Centres the outline of the text itself rather than its line box. The text is first laid at the
// origin, then its bounding box is measured and moved: a box centred on (8, -8) shifts by (12, 28)
// to end up on (20, 20).
void letter(QPainter& p, const QString& text, int pixels)
{
    QFont font("DejaVu Sans");
    font.setBold(true);
    font.setPixelSize(pixels);
    QPainterPath path;
    path.addText(0, 0, font, text);
    const QRectF box = path.boundingRect();
    path.translate(20 - box.center().x(), 20 - box.center().y());
    p.drawPath(path);
}

// arm is half the length of a bar, thick its full width: 10 and 6 give two bars of 20 by 6 that
// cross at the centre.
void cross(QPainter& p, double arm, double thick)
{
    p.drawRect(QRectF(20 - thick / 2, 20 - arm, thick, 2 * arm));
    p.drawRect(QRectF(20 - arm, 20 - thick / 2, 2 * arm, thick));
}

void fuel(QPainter& p)
{
    p.drawRoundedRect(QRectF(12, 11, 11, 19), 1.5, 1.5);
    p.drawRect(QRectF(10, 28, 15, 3));
    // The badge's own colour makes the window look cut out, so it must match the poi_fuel entry in
    // main().
    p.setBrush(QColor(91, 107, 122));
    p.drawRect(QRectF(14, 13, 7, 5));
    // drawPath() fills even an open path as if it were closed, so the brush is switched off to
    // leave the hose a bare line.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kWhite, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath hose;
    hose.moveTo(23, 15);
    hose.lineTo(27, 18);
    hose.lineTo(27, 26);
    hose.lineTo(29, 26);
    hose.lineTo(29, 15);
    p.drawPath(hose);
}

void shield(QPainter& p)
{
    QPainterPath path;
    path.moveTo(20, 9);
    path.lineTo(29, 12);
    path.cubicTo(29, 22, 26, 27, 20, 31);
    path.cubicTo(14, 27, 11, 22, 11, 12);
    path.closeSubpath();
    p.drawPath(path);
    // Same colour as the poi_police badge; change both together.
    p.setBrush(QColor(39, 64, 139));
    p.drawEllipse(QRectF(17, 15, 6, 6));
}

void book(QPainter& p)
{
    // The right page is the left one mirrored about x = 20 (19 becomes 21, 10 becomes 30). The gap
    // between 19 and 21 lets the disc show through as the spine.
    QPainterPath left;
    left.moveTo(19, 14);
    left.cubicTo(16, 12, 12, 12, 10, 13);
    left.lineTo(10, 27);
    left.cubicTo(12, 26, 16, 26, 19, 28);
    left.closeSubpath();
    QPainterPath right;
    right.moveTo(21, 14);
    right.cubicTo(24, 12, 28, 12, 30, 13);
    right.lineTo(30, 27);
    right.cubicTo(28, 26, 24, 26, 21, 28);
    right.closeSubpath();
    p.drawPath(left);
    p.drawPath(right);
}

void cutlery(QPainter& p)
{
    p.setPen(QPen(kWhite, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(15, 11), QPointF(15, 29));
    p.drawLine(QPointF(12.5, 11), QPointF(12.5, 17));
    p.drawLine(QPointF(17.5, 11), QPointF(17.5, 17));
    // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock. This is
    // the lower half of the ellipse, joining the outer prongs through (15, 19) on the handle.
    p.drawArc(QRectF(12.5, 13, 5, 6), 180 * 16, 180 * 16);
    p.setPen(Qt::NoPen);
    QPainterPath knife;
    knife.moveTo(24, 29);
    knife.lineTo(24, 11);
    knife.cubicTo(28, 13, 28, 19, 26, 21);
    knife.lineTo(26, 29);
    knife.closeSubpath();
    p.drawPath(knife);
}

void cup(QPainter& p)
{
    QPainterPath body;
    body.moveTo(11, 17);
    body.lineTo(25, 17);
    body.cubicTo(25, 24, 22, 28, 18, 28);
    body.cubicTo(14, 28, 11, 24, 11, 17);
    p.drawPath(body);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kWhite, 2));
    // The left part of the ring falls on the white body and merges with it, so only the part
    // outside shows as a handle.
    p.drawEllipse(QRectF(23, 18.5, 5, 5));
    p.drawLine(QPointF(10, 30), QPointF(26, 30));
    p.setPen(QPen(kWhite, 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(14, 9, 4, 6), 90 * 16, 180 * 16);
    p.drawArc(QRectF(18, 9, 4, 6), 90 * 16, 180 * 16);
}

void bed(QPainter& p)
{
    p.drawRect(QRectF(9, 14, 2.5, 14));
    p.drawRect(QRectF(9, 23, 22, 3));
    p.drawRect(QRectF(28.5, 21, 2.5, 7));
    p.drawEllipse(QRectF(12.5, 17, 5, 5));
    p.drawRoundedRect(QRectF(18, 18, 12, 5), 2, 2);
}

void note(QPainter& p)
{
    p.drawRoundedRect(QRectF(9, 14, 22, 13), 2, 2);
    // Same colour as the poi_bank badge, so the circle looks punched out.
    p.setBrush(QColor(79, 127, 58));
    p.drawEllipse(QRectF(16.5, 17, 7, 7));
}

void envelope(QPainter& p)
{
    p.drawRect(QRectF(10, 14, 20, 13));
    // The flap is drawn in the colour of the poi_post badge, as white lines would vanish on the
    // white rectangle.
    p.setPen(QPen(QColor(217, 162, 27), 1.6));
    p.setBrush(Qt::NoBrush);
    QPainterPath flap;
    flap.moveTo(10.5, 14.5);
    flap.lineTo(20, 22);
    flap.lineTo(29.5, 14.5);
    p.drawPath(flap);
}

void basket(QPainter& p)
{
    QPainterPath body;
    body.moveTo(9, 16);
    body.lineTo(31, 16);
    body.lineTo(28, 26);
    body.lineTo(12, 26);
    body.closeSubpath();
    p.drawPath(body);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kWhite, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(14, 15), QPointF(18, 9));
    p.drawLine(QPointF(26, 15), QPointF(22, 9));
    // The handles left a pen set and no brush; without this reset the wheels would come out as
    // rings.
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawEllipse(QRectF(13, 27, 4, 4));
    p.drawEllipse(QRectF(23, 27, 4, 4));
}

void house(QPainter& p)
{
    QPainterPath path;
    path.moveTo(20, 8);
    path.lineTo(28, 17);
    path.lineTo(28, 30);
    path.lineTo(12, 30);
    path.lineTo(12, 17);
    path.closeSubpath();
    p.drawPath(path);
    // Same colour as the poi_worship badge.
    p.setBrush(QColor(107, 107, 107));
    p.drawRoundedRect(QRectF(17.5, 22, 5, 8), 2.5, 2.5);
}

void columns(QPainter& p)
{
    QPainterPath roof;
    roof.moveTo(20, 9);
    roof.lineTo(31, 15);
    roof.lineTo(9, 15);
    roof.closeSubpath();
    p.drawPath(roof);
    // Steps of 5.5 with columns 2.5 wide leave gaps of 3.
    for (double x : {11.0, 16.5, 22.0, 27.5})
        p.drawRect(QRectF(x, 17, 2.5, 10));
    p.drawRect(QRectF(9, 28, 22, 2.5));
}

void dot(QPainter& p)
{
    p.drawEllipse(QRectF(15, 15, 10, 10));
}

// A place: a disc with a dark ring; the larger places carry a dark centre.
QImage place(int size, double disc, bool centre)
{
    QImage image = canvas(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double c = size / 2.0;
    p.setPen(QPen(QColor(40, 40, 40), 1.6));
    p.setBrush(kWhite);
    // disc is a diameter while drawEllipse() takes radii here: 15 gives 7.5, and half the pen
    // brings it to 8.3 of the 10 available.
    p.drawEllipse(QPointF(c, c), disc / 2, disc / 2);
    if (centre) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 40, 40));
        p.drawEllipse(QPointF(c, c), disc / 5, disc / 5);
    }
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before any font is used. It also removes the options Qt knows from argv, so the
    // count below sees only what is left.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_style_icons <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    struct Badge {
        const char* file;
        QColor colour;
        Symbol symbol;
    };
    // fuel, shield, note, envelope and house repeat their badge's colour in their own code, so a
    // new colour here has to be carried over there.
    const Badge badges[] = {
        {"poi_fuel.png", QColor(91, 107, 122), fuel},
        {"poi_parking.png", QColor(47, 109, 181), [](QPainter& p) { letter(p, "P", 22); }},
        {"poi_hospital.png", QColor(210, 58, 58), [](QPainter& p) { letter(p, "H", 20); }},
        {"poi_pharmacy.png", QColor(46, 154, 78), [](QPainter& p) { cross(p, 10, 6); }},
        {"poi_police.png", QColor(39, 64, 139), shield},
        {"poi_school.png", QColor(176, 122, 46), book},
        {"poi_restaurant.png", QColor(200, 102, 46), cutlery},
        {"poi_cafe.png", QColor(139, 90, 60), cup},
        {"poi_hotel.png", QColor(44, 127, 143), bed},
        {"poi_bank.png", QColor(79, 127, 58), note},
        {"poi_post.png", QColor(217, 162, 27), envelope},
        {"poi_shop.png", QColor(123, 79, 160), basket},
        {"poi_worship.png", QColor(107, 107, 107), house},
        {"poi_museum.png", QColor(154, 79, 110), columns},
        {"poi_other.png", QColor(122, 122, 122), dot},
    };
    bool ok = true;
    for (const Badge& b : badges) {
        QImage image = badge(b.colour, b.symbol);
        // save() stands left of && so that it runs even after an earlier failure: one unwritable
        // file doesn't stop the others, but the exit code still becomes 1.
        ok = save(image, folder, b.file) && ok;
    }
    QImage city = place(20, 15, true);
    QImage town = place(16, 11, true);
    QImage village = place(12, 7.5, false);
    ok = save(city, folder, "place_city.png") && ok;
    ok = save(town, folder, "place_town.png") && ok;
    ok = save(village, folder, "place_village.png") && ok;
    return ok ? 0 : 1;
}
