// Draws the signs that the program puts on the map at places the user picked: the routing points
// (a pin for the departure, the waypoints, the destination and the home point) and the postcode
// marks of search results. Each PNG carries the tip of its pin as "HotSpot", so the pin stands on
// the point it marks. An atlas packs them into the archive "sign.mca" of its picture folder, where
// bare picture names of user objects are looked up.
// Run: QT_QPA_PLATFORM=offscreen make_sign_icons <folder>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>

namespace {

constexpr int kWidth = 30;
constexpr int kHeight = 40;
const QColor kWhite(255, 255, 255);

using Symbol = std::function<void(QPainter&)>;

// A pin: a disc on a point, white rim, the symbol in white on the disc (centre 15, 14).
QImage pin(const QColor& colour, const Symbol& symbol)
{
    QImage image(kWidth, kHeight, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.moveTo(15, 39);
    shape.cubicTo(12, 31, 2, 24, 2, 14);
    shape.arcTo(QRectF(2, 1, 26, 26), 180, -180);
    shape.cubicTo(28, 24, 18, 31, 15, 39);
    shape.closeSubpath();
    p.setPen(QPen(QColor(40, 40, 40), 1.2));
    p.setBrush(kWhite);
    p.drawPath(shape);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(4.5, 3.5, 21, 21));
    p.setBrush(kWhite);
    symbol(p);
    return image;
}

void letter(QPainter& p, const QString& text)
{
    QFont font("DejaVu Sans");
    font.setBold(true);
    font.setPixelSize(14);
    QPainterPath path;
    path.addText(0, 0, font, text);
    const QRectF box = path.boundingRect();
    path.translate(15 - box.center().x(), 14 - box.center().y());
    p.drawPath(path);
}

void house(QPainter& p)
{
    QPainterPath roof;
    roof.moveTo(15, 7);
    roof.lineTo(22, 14);
    roof.lineTo(8, 14);
    roof.closeSubpath();
    p.drawPath(roof);
    p.drawRect(QRectF(10, 14, 10, 7));
}

bool save(QImage image, const QString& folder, const char* name)
{
    image.setText("HotSpot", QString("%1,%2").arg(kWidth / 2).arg(kHeight - 1));
    const QString path = folder + "/" + name;
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sign_icons <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QColor green(46, 125, 50), amber(239, 108, 0), red(198, 40, 40), blue(21, 101, 192);
    const bool written =
        save(pin(green, [](QPainter& p) { letter(p, "S"); }), folder, "routing-start.png") &&
        save(pin(amber, [](QPainter& p) { letter(p, "W"); }), folder, "routing-waypoint.png") &&
        save(pin(red, [](QPainter& p) { letter(p, "E"); }), folder, "routing-end.png") &&
        save(pin(blue, house), folder, "routing-home.png") &&
        save(pin(blue, [](QPainter& p) { letter(p, "P"); }), folder, "postcode-blue.png");
    return written ? 0 : 1;
}
