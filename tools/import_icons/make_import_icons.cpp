// Draws the pictures the import wizard proposes for imported points: round markers in eight
// colours, each with its own white shape so that neighbours stay apart for readers who do not
// tell the colours apart. Each PNG carries its centre as "HotSpot", so the marker sits on the
// point it marks. Run: QT_QPA_PLATFORM=offscreen make_import_icons <folder>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cstdio>
#include <functional>

namespace {

constexpr int kSize = 28;
const QColor kWhite(255, 255, 255);

using Shape = std::function<void(QPainter&)>;

bool save(QImage& image, const QString& folder, const char* name)
{
    image.setText("HotSpot", QString("%1,%2").arg(image.width() / 2).arg(image.height() / 2));
    const QString path = folder + "/" + name;
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// A marker: dark rim, white ring, coloured disc, the shape in white on a 28 x 28 grid.
QImage marker(const QColor& colour, const Shape& shape)
{
    QImage image(kSize, kSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(50, 50, 50), 1.0));
    p.setBrush(kWhite);
    p.drawEllipse(QRectF(1, 1, 26, 26));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(3.5, 3.5, 21, 21));
    p.setBrush(kWhite);
    shape(p);
    return image;
}

QPainterPath polygon(int corners, double radius, double turn, double inner = 0.0)
{
    QPainterPath path;
    const int points = inner > 0.0 ? corners * 2 : corners;
    for (int i = 0; i < points; ++i) {
        const double r = inner > 0.0 && i % 2 ? inner : radius;
        const double angle = turn + 2.0 * M_PI * i / points;
        const QPointF at(14 + r * std::sin(angle), 14 - r * std::cos(angle));
        if (i == 0)
            path.moveTo(at);
        else
            path.lineTo(at);
    }
    path.closeSubpath();
    return path;
}

void dot(QPainter& p) { p.drawEllipse(QRectF(10, 10, 8, 8)); }
void square(QPainter& p) { p.drawRect(QRectF(9.5, 9.5, 9, 9)); }
void triangle(QPainter& p) { p.drawPath(polygon(3, 6.5, 0.0)); }
void diamond(QPainter& p) { p.drawPath(polygon(4, 6.5, 0.0)); }
void star(QPainter& p) { p.drawPath(polygon(5, 7.0, 0.0, 3.0)); }
void cross(QPainter& p)
{
    p.drawRect(QRectF(12, 8, 4, 12));
    p.drawRect(QRectF(8, 12, 12, 4));
}
void ring(QPainter& p)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kWhite, 2.5));
    p.drawEllipse(QRectF(9, 9, 10, 10));
}
void flag(QPainter& p)
{
    p.drawRect(QRectF(10, 7, 2, 14));
    QPainterPath cloth;
    cloth.moveTo(12, 7);
    cloth.lineTo(20, 10);
    cloth.lineTo(12, 13);
    cloth.closeSubpath();
    p.drawPath(cloth);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_import_icons <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const struct {
        const char* file;
        QColor colour;
        Shape shape;
    } markers[] = {
        {"import_1_red.png", QColor(211, 47, 47), dot},
        {"import_2_blue.png", QColor(25, 103, 210), square},
        {"import_3_green.png", QColor(46, 125, 50), triangle},
        {"import_4_orange.png", QColor(239, 108, 0), diamond},
        {"import_5_purple.png", QColor(123, 31, 162), star},
        {"import_6_teal.png", QColor(0, 121, 107), cross},
        {"import_7_brown.png", QColor(121, 85, 72), ring},
        {"import_8_grey.png", QColor(84, 96, 104), flag},
    };
    bool ok = true;
    for (const auto& m : markers) {
        QImage image = marker(m.colour, m.shape);
        ok = save(image, folder, m.file) && ok;
    }
    return ok ? 0 : 1;
}
