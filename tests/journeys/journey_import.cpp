// Import: File > Import data... walks the wizard for a table with a header row, one without (the
// first row is a record) and a spreadsheet's Windows-1252 table, and the same table imported again
// in the default packed form leaves the layer on the map; a table whose places cannot be read
// leaves no import behind; depots imported at shops of the map show their names beside their icons
// at street scales. A second journey takes GIS files: a layer of lines is refused where it is
// chosen, a shapefile in UTM with its .prj, one in the British National Grid whose coordinate page
// starts with the wizard's own grid, a shapefile and a MIF file. The points land where the
// source says (the GIS files' read back with pyshp and GDAL), the search finds their names and the
// bubble shows them. A third journey restarts and kills the program over imports made; a fourth
// takes tables in other code pages and a failed run of an import made before.

#include "tests/journeys/journey.h"
#include "tests/journeys/map_view.h"
#include "tests/journeys/panels.h"

#include <QFile>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

using namespace orbisk::journeys;

namespace {

namespace fs = std::filesystem;

struct Point {
    QString name;
    double latitude = 0;
    double longitude = 0;
};

// What the wizard is told about a source.
struct Source {
    QString import;        // the import's name
    QString driver;        // the start of the driver's entry
    fs::path file;
    std::optional<bool> firstRowNames;  // a delimited text: whether its first row names the columns
    int xColumn = -1;      // coordinate columns among the source's columns, counted from 0; -1: its geometry
    int yColumn = -1;
    QString mapColumn;     // the column whose values show on the map
    bool fails = false;    // the run is to fail: nothing of the source can be imported
    QString codePage;      // the entry of the code page chosen on the source page; empty: the default
    QString preview;       // a text the source page's first rows show before the run
};

const Widget wizardWidget(const Screen& screen, const QString& name)
{
    return screen.waitFor(named(name), name);
}

void next(const Screen& screen)
{
    const Widget button = wizardWidget(screen, QStringLiteral("wNext"));
    check(button.enabled, QStringLiteral("Next is disabled"));
    screen.click(button);
}

// Chooses the source's driver and file on the source page of a new import of that name.
void chooseSource(Journey& journey, const Source& source)
{
    Screen& screen = journey.screen();
    const Widget name = wizardWidget(screen, QStringLiteral("p0makeImportEdit"));
    if (const std::optional<Widget> make = screen.find(named(QStringLiteral("p0makeImportRadio"))); make && make->checked == false)
        screen.click(*make);
    screen.click(name);
    screen.key(QStringLiteral("ctrl+a"));
    screen.type(source.import);
    next(screen);
    chooseInCombo(screen, QStringLiteral("p1driverCombo"), source.driver);
    screen.chooseFile(QString::fromStdString(source.file.string()));
}

// Runs the import wizard through the source, pressing Next where the defaults do, and closes it;
// the run's report.
QString runImport(Journey& journey, const Source& source, bool again = false)
{
    Screen& screen = journey.screen();
    screen.menu({QStringLiteral("File"), QStringLiteral("Import data...")});
    if (again) {
        // The first page: the import made before, chosen in the list of imports.
        screen.click(wizardWidget(screen, QStringLiteral("p0editImportRadio")));
        const Widget imports = wizardWidget(screen, QStringLiteral("p0editImportTable"));
        const std::optional<Row> row = imports.row(source.import);
        check(bool(row), QStringLiteral("the import \"%1\" is not listed").arg(source.import));
        screen.click(row->rect.center());
        next(screen);
        check(Screen::waitUntil([&] { return wizardWidget(screen, QStringLiteral("p1statusStatic")).text == QLatin1String("connected"); }, 20000),
              QStringLiteral("the source did not connect: %1").arg(wizardWidget(screen, QStringLiteral("p1infoStatic")).text));
    } else {
        // The first page: a new import and its name; then the source: its driver and its file.
        chooseSource(journey, source);
        check(Screen::waitUntil([&] { return wizardWidget(screen, QStringLiteral("p1statusStatic")).text == QLatin1String("connected"); }, 20000),
              QStringLiteral("the source did not connect: %1").arg(wizardWidget(screen, QStringLiteral("p1infoStatic")).text));
        if (!source.codePage.isEmpty()) {
            chooseInCombo(screen, QStringLiteral("p1codePageCombo"), source.codePage);
            check(Screen::waitUntil([&] { return wizardWidget(screen, QStringLiteral("p1statusStatic")).text == QLatin1String("connected"); }, 20000),
                  QStringLiteral("the source did not connect again: %1").arg(wizardWidget(screen, QStringLiteral("p1infoStatic")).text));
        }
        if (!source.preview.isEmpty())
            check(Screen::waitUntil([&] { return bool(wizardWidget(screen, QStringLiteral("p1previewTable")).row(source.preview)); }, 10000),
                  QStringLiteral("the source page's first rows do not show \"%1\"").arg(source.preview));
        if (source.firstRowNames) {
            // A header row is what a table without the choice is taken to have.
            const std::optional<Widget> firstRow = *source.firstRowNames
                ? screen.find(named(QStringLiteral("p1firstRowCheckBox")))
                : screen.waitFor(named(QStringLiteral("p1firstRowCheckBox")), QStringLiteral("the choice whether the first row names the columns"));
            if (firstRow && firstRow->checked != *source.firstRowNames)
                screen.click(*firstRow);
        }
    }
    next(screen);
    // The pages that follow, each as it shows, up to the run.
    for (int page = 0; page < 6 && !screen.find(named(QStringLiteral("p6runImportButton"))); ++page) {
        if (!again && source.xColumn >= 0 && screen.find(named(QStringLiteral("p2coordColumn1Combo")))) {
            const Widget x = wizardWidget(screen, QStringLiteral("p2coordColumn1Combo"));
            // The first entry asks for a column; the source's columns follow.
            check(x.items.size() > std::max(source.xColumn, source.yColumn) + 1,
                  QStringLiteral("the coordinate columns offered: %1").arg(x.items.join(QStringLiteral(", "))));
            chooseInCombo(screen, QStringLiteral("p2coordColumn1Combo"), x.items.at(source.xColumn + 1));
            chooseInCombo(screen, QStringLiteral("p2coordColumn2Combo"), x.items.at(source.yColumn + 1));
        }
        // One icon for all: a picture of the user's own when the icon folder offers none.
        if (const std::optional<Widget> browse = screen.find(named(QStringLiteral("p3browseSingleButton")));
            browse && !wizardWidget(screen, QStringLiteral("wNext")).enabled) {
            const fs::path icon = journey.temporary() / "point.png";
            QImage picture(16, 16, QImage::Format_ARGB32);
            picture.fill(Qt::darkMagenta);
            picture.save(QString::fromStdString(icon.string()));
            screen.click(*browse);
            screen.chooseFile(QString::fromStdString(icon.string()));
        }
        if (const std::optional<Widget> columns = screen.find(named(QStringLiteral("p4visibilityTable"))); columns && !again) {
            const std::optional<Row> row = columns->row(source.mapColumn);
            check(row && row->cells.size() > 1, QStringLiteral("the column \"%1\" is not listed").arg(source.mapColumn));
            // The "Map" cell's box: the cell taken, then its box turned with the space bar.
            const QRect cell = row->cells.at(1);
            screen.click(QPoint(cell.right() - 3, cell.center().y()));
            screen.key(QStringLiteral("space"));
        }
        next(screen);
    }
    // The form of the import's data is left as the wizard offers it (packed).
    screen.click(wizardWidget(screen, QStringLiteral("p6runImportButton")));
    check(Screen::waitUntil([&] { return wizardWidget(screen, QStringLiteral("wCancel")).enabled; }, 120000),
          QStringLiteral("the import did not end"));
    const QString report = wizardWidget(screen, QStringLiteral("p6reportTextEdit")).text;
    journey.keepScreen(QStringLiteral("import_") + source.import);
    screen.click(wizardWidget(screen, QStringLiteral("wCancel")));
    screen.waitForNone(named(QStringLiteral("p6runImportButton")), QStringLiteral("the import wizard"), 60000);
    if (source.fails)
        check(report.contains(QStringLiteral("no data to import")), QStringLiteral("the failed import reports: %1").arg(report));
    else
        check(!report.contains(QStringLiteral("rror")), QStringLiteral("the import reports: %1").arg(report));
    return report;
}

// The imports the wizard's first page lists, the wizard opened for it and closed.
Widget listedImports(Journey& journey)
{
    Screen& screen = journey.screen();
    screen.menu({QStringLiteral("File"), QStringLiteral("Import data...")});
    screen.click(wizardWidget(screen, QStringLiteral("p0editImportRadio")));
    const Widget imports = wizardWidget(screen, QStringLiteral("p0editImportTable"));
    screen.click(wizardWidget(screen, QStringLiteral("wCancel")));
    screen.waitForNone(named(QStringLiteral("p0editImportTable")), QStringLiteral("the import wizard"));
    return imports;
}

// Runs GDAL's ogr2ogr with the arguments; false when it fails.
bool ogr2ogr(const QStringList& arguments)
{
    QProcess ogr;
    ogr.start(QStringLiteral("ogr2ogr"), arguments);
    return ogr.waitForFinished(60000) && ogr.exitStatus() == QProcess::NormalExit && ogr.exitCode() == 0;
}

// Writes the shapefile of a table of points ("Name,Lon,Lat" and its rows) in the system of the
// EPSG code, with its .prj, by GDAL.
void writePointShapefile(const fs::path& folder, const std::string& name, const std::string& table, const QString& epsg)
{
    orbisk::test::writeFile(folder / (name + ".csv"), table);
    check(ogr2ogr({QStringLiteral("-f"), QStringLiteral("ESRI Shapefile"), QString::fromStdString((folder / (name + ".shp")).string()),
                   QString::fromStdString((folder / (name + ".csv")).string()), QStringLiteral("-oo"), QStringLiteral("X_POSSIBLE_NAMES=Lon"),
                   QStringLiteral("-oo"), QStringLiteral("Y_POSSIBLE_NAMES=Lat"), QStringLiteral("-s_srs"), QStringLiteral("EPSG:4326"),
                   QStringLiteral("-t_srs"), epsg}),
          QStringLiteral("GDAL did not write the shapefile (gdal-bin)"));
    check(fs::exists(folder / (name + ".prj")), QStringLiteral("GDAL wrote no .prj"));
}

// The search panel finds the name; its result double-clicked brings the map there: the map's
// position once it has settled.
MapPosition goTo(Journey& journey, const QString& name)
{
    Screen& screen = journey.screen();
    screen.clickTab(QStringLiteral("Search"));
    typeSearchName(journey, name);
    screen.click(screen.waitFor(named(QStringLiteral("m_searchPushButton")), QStringLiteral("the Search! button")));
    // Results, or the box that none matched.
    std::optional<Widget> box;
    Screen::waitUntil([&] {
        box = screen.find([](const Widget& w) { return w.window && w.is(QStringLiteral("QMessageBox")); });
        return box || screen.find([&](const Widget& w) { return w.name == QLatin1String("m_pSearchResultsTreeWidget") && !w.rows.empty(); });
    }, 30000);
    if (box) {
        screen.press(QStringLiteral("OK"), box->title);
        check(false, QStringLiteral("the search for \"%1\" says: %2").arg(name, box->text));
    }
    expectSearchResult(journey, QString(), name);
    const Widget results = screen.waitFor(named(QStringLiteral("m_pSearchResultsTreeWidget")), QStringLiteral("the results"));
    const MapPosition before = mapPosition(journey);
    screen.click(results.row(name)->rect.center(), 1, 2);
    Screen::waitUntil([&] { return mapPosition(journey).text != before.text; }, 30000);
    const MapPosition at = settledPosition(journey);
    journey.settled(journey.mapView().rect);
    return at;
}

// The search finds the point where the source put it, and a click there opens a bubble that
// names it.
void expectImported(Journey& journey, const Point& point)
{
    const MapPosition at = goTo(journey, point.name);
    check(at.near(point.latitude, point.longitude, 0.0005),
          QStringLiteral("\"%1\" is not where the source puts it (%2, %3): %4").arg(point.name).arg(point.latitude).arg(point.longitude).arg(at.text));
    const QStringList names = bubbleNames(journey, journey.mapView().centre());
    check(names.contains(point.name), QStringLiteral("the bubble at \"%1\" shows: %2").arg(point.name, names.join(QStringLiteral(", "))));
}

// How many pixels of the text of an imported name (black; the map writes its names in browns and
// greys) lie in the strips beside the point at the picture's centre, where its name goes: right of
// its icon and lower, or left of it and higher where that place is taken.
int nameBesidePoint(const QImage& map)
{
    const QImage picture = map.convertToFormat(QImage::Format_RGB32);
    const QPoint centre = picture.rect().center();
    const auto text = [&](const QRect& strip) {
        int n = 0;
        for (int y = std::max(strip.top(), 0); y <= std::min(strip.bottom(), picture.height() - 1); ++y)
            for (int x = std::max(strip.left(), 0); x <= std::min(strip.right(), picture.width() - 1); ++x) {
                const QRgb c = picture.pixel(x, y);
                n += std::max({qRed(c), qGreen(c), qBlue(c)}) < 60;
            }
        return n;
    };
    // Clear of the icon, which may have dark pixels of its own.
    return std::max(text(QRect(centre + QPoint(10, -12), QSize(150, 44))), text(QRect(centre + QPoint(-160, -32), QSize(150, 44))));
}

// The first point of a shapefile and its name, as pyshp reads them.
std::optional<Point> shapefilePoint(const fs::path& file, const QString& field)
{
    // The system's interpreter, which has the system's pyshp.
    const QString interpreter = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
    QProcess python;
    python.start(interpreter,
                 {QStringLiteral("-c"),
                  QStringLiteral("import shapefile, sys\n"
                                 "r = shapefile.Reader(sys.argv[1])\n"
                                 "x, y = r.shape(0).points[0]\n"
                                 "print(r.record(0)[sys.argv[2]]); print(y); print(x)"),
                  QString::fromStdString(file.string()), field});
    python.waitForFinished();
    const QStringList lines = QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'));
    if (python.exitCode() != 0 || lines.size() < 3)
        return std::nullopt;
    return Point{lines.at(0).trimmed(), lines.at(1).toDouble(), lines.at(2).toDouble()};
}

// The first point of a MIF file with the value of a column, as GDAL reads them, in degrees.
std::optional<Point> mifPoint(const fs::path& file, const QString& field)
{
    QProcess ogr;
    ogr.start(QStringLiteral("ogr2ogr"), {QStringLiteral("-t_srs"), QStringLiteral("EPSG:4326"), QStringLiteral("-f"), QStringLiteral("CSV"),
                                          QStringLiteral("/vsistdout/"), QString::fromStdString(file.string()), QStringLiteral("-where"),
                                          QStringLiteral("OGR_GEOMETRY='POINT'"), QStringLiteral("-lco"), QStringLiteral("GEOMETRY=AS_XY")});
    ogr.waitForFinished();
    const QStringList lines = QString::fromUtf8(ogr.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (ogr.exitCode() != 0 || lines.size() < 2)
        return std::nullopt;
    const QStringList header = lines.at(0).split(QLatin1Char(','));
    const QStringList values = lines.at(1).split(QLatin1Char(','));
    const qsizetype x = header.indexOf(QStringLiteral("X")), y = header.indexOf(QStringLiteral("Y")), name = header.indexOf(field);
    if (x < 0 || y < 0 || name < 0 || values.size() != header.size())
        return std::nullopt;
    QString text = values.at(name);
    text.remove(QLatin1Char('"'));
    return Point{text, values.at(y).toDouble(), values.at(x).toDouble()};
}

TEST(Journey, Import)
{
    Journey journey(QStringLiteral("import"));
    Screen& screen = journey.screen();
    travel(journey, [&] {
        const fs::path folder = journey.temporary();
        const Point quay{QStringLiteral("Quay Alpha"), 43.73600, 7.42500};
        const Point rock{QStringLiteral("Rock Gamma"), 43.73150, 7.41850};
        orbisk::test::writeFile(folder / "quays.csv", "Name,Lon,Lat\nQuay Alpha,7.42500,43.73600\nQuay Beta,7.43000,43.74000\n");
        orbisk::test::writeFile(folder / "rocks.csv", "Rock Gamma,7.41850,43.73150\nRock Delta,7.42800,43.74300\n");
        const Source quays{QStringLiteral("Quays"), QStringLiteral("Comma Separated"), folder / "quays.csv", true, 1, 2, QStringLiteral("Name")};

        journey.step(QStringLiteral("start the program on the sample atlas"), [&] { journey.start(); });
        journey.step(QStringLiteral("File > Import data...: a table with a header row"), [&] { runImport(journey, quays); });
        journey.step(QStringLiteral("the table's point: found by its name, where the table puts it, named in the bubble"),
                     [&] { expectImported(journey, quay); });
        journey.step(QStringLiteral("a table without a header row: its first row is a record"), [&] {
            runImport(journey, {QStringLiteral("Rocks"), QStringLiteral("Comma Separated"), folder / "rocks.csv", false, 1, 2,
                                QStringLiteral("Column 1")});
            expectImported(journey, rock);
        });
        journey.step(QStringLiteral("the same table imported again in the default packed form: no error, the layer stays"), [&] {
            runImport(journey, quays, true);
            check(!screen.find([](const Widget& w) { return w.window && w.is(QStringLiteral("QMessageBox")); }),
                  QStringLiteral("a box shows after the second import"));
            expectImported(journey, quay);
        });
        journey.step(QStringLiteral("depots at shops of the map: at street scale each shows its name beside its icon, not only the map's"), [&] {
            // A dispatcher's depots, each where the map has a shop with a name and an icon.
            orbisk::test::writeFile(folder / "shop_depots.csv", "Name,Lon,Lat\n"
                                                                "Depot Spar,7.4283959,43.741163\n"
                                                                "Depot Carrefour,7.4170275,43.7307036\n"
                                                                "Depot Casino,7.421016,43.735333\n"
                                                                "Depot Roca,7.4189403,43.7383266\n");
            runImport(journey, {QStringLiteral("Shop depots"), QStringLiteral("Comma Separated"), folder / "shop_depots.csv", true, 1, 2,
                                QStringLiteral("Name")});
            for (const QString& depot : {QStringLiteral("Depot Spar"), QStringLiteral("Depot Carrefour")}) {
                // Where the search shows it, then closer about it with the wheel: street scales.
                MapPosition at = goTo(journey, depot);
                for (int look = 0; look < 2; ++look) {
                    if (look > 0) {
                        const double before = at.scale;
                        screen.wheel(journey.mapView().centre(), 1, true);
                        Screen::waitUntil([&] { return mapPosition(journey).scale < before; }, 10000);
                        at = settledPosition(journey);
                    }
                    check(at.scale <= 8000, QStringLiteral("\"%1\" is not shown at street scale: %2").arg(depot, at.text));
                    const int text = nameBesidePoint(journey.settled(journey.mapView().rect));
                    journey.keepScreen(QStringLiteral("import_name_at_shop_%1_1_%2").arg(QString(depot).replace(QLatin1Char(' '), QLatin1Char('_'))).arg(at.scale));
                    check(text >= 25, QStringLiteral("the name of \"%1\" is not drawn beside its icon at %2 (%3 pixels of its text)").arg(depot, at.text).arg(text));
                }
            }
        });

        journey.step(QStringLiteral("a Windows-1252 table: every row found by its accented name, the run names the code page"), [&] {
            // As a spreadsheet saves it: Windows-1252, CR LF, no line end after the last row; letters
            // of the code page before a separator, before a line end and at the end of the file.
            orbisk::test::writeFile(folder / "depots.csv", "Name,Lon,Lat,Note\r\n"
                                                           "Caf\xE9,7.42100,43.73900,Cr\xE8me\r\n"
                                                           "No\xEBl,7.41700,43.73300,Br\xFBl\xE9\r\n"
                                                           "Z\xFCrich S\xFC" "d,7.42300,43.73500,Entr\xE9\xE9");
            const QString report = runImport(journey, {QStringLiteral("Depots"), QStringLiteral("Comma Separated"), folder / "depots.csv",
                                                       true, 1, 2, QStringLiteral("Name")});
            check(report.contains(QStringLiteral("Windows-1252")), QStringLiteral("the report does not name the code page: %1").arg(report));
            check(report.contains(QStringLiteral("Importing 3 objects")), QStringLiteral("rows were lost: %1").arg(report));
            expectImported(journey, {QStringLiteral("Caf\u00E9"), 43.73900, 7.42100});
            expectImported(journey, {QStringLiteral("Z\u00FCrich S\u00FCd"), 43.73500, 7.42300});
        });
        journey.step(QStringLiteral("a table whose places cannot be read: the run fails and leaves no import behind"), [&] {
            orbisk::test::writeFile(folder / "nowhere.csv", "Name,Lon,Lat\nLost,east,north\nAstray,west,south\n");
            runImport(journey, {QStringLiteral("Nowhere"), QStringLiteral("Comma Separated"), folder / "nowhere.csv", true, 1, 2,
                                QStringLiteral("Name"), true});
            const Widget imports = listedImports(journey);
            check(bool(imports.row(QStringLiteral("Depots"))), QStringLiteral("the imports are not listed"));
            check(!imports.row(QStringLiteral("Nowhere")), QStringLiteral("the failed import is listed as an import"));
        });
        journey.step(QStringLiteral("quit"), [&] { journey.quit(); });
    });
}

// The imports on the map come back after a restart and after a kill, each by its own name: the
// map keeps its open imports by their folders, never by the numbers a start deals out anew.
TEST(Journey, ImportRestart)
{
    Journey journey(QStringLiteral("import_restart"));
    Screen& screen = journey.screen();
    travel(journey, [&] {
        const fs::path folder = journey.temporary();
        const std::vector<Point> berths{{QStringLiteral("Alpha Berth"), 43.73600, 7.42500},
                                        {QStringLiteral("Bravo Berth"), 43.73150, 7.41850},
                                        {QStringLiteral("Charlie Berth"), 43.73900, 7.42100},
                                        {QStringLiteral("Delta Berth"), 43.73500, 7.42300}};
        const auto importBerth = [&](const QString& name, const Point& point) {
            const fs::path file = folder / (name.toStdString() + ".csv");
            orbisk::test::writeFile(file, QStringLiteral("Name,Lon,Lat\n%1,%2,%3\n").arg(point.name).arg(point.longitude, 0, 'f', 5)
                                              .arg(point.latitude, 0, 'f', 5).toStdString());
            runImport(journey, {name, QStringLiteral("Comma Separated"), file, true, 1, 2, QStringLiteral("Name")});
        };
        const auto expectBerths = [&](std::size_t count) {
            for (std::size_t i = 0; i < count; ++i)
                expectImported(journey, berths.at(i));
        };

        journey.step(QStringLiteral("start the program on the sample atlas"), [&] { journey.start(); });
        journey.step(QStringLiteral("import a layer, then three more, and delete the first in the wizard"), [&] {
            // The first import's number goes with it: the others' numbers at the next start differ.
            importBerth(QStringLiteral("Scratch"), {QStringLiteral("Scratch Point"), 43.73800, 7.42700});
            importBerth(QStringLiteral("Alpha"), berths.at(0));
            importBerth(QStringLiteral("Bravo"), berths.at(1));
            importBerth(QStringLiteral("Charlie"), berths.at(2));
            screen.menu({QStringLiteral("File"), QStringLiteral("Import data...")});
            screen.click(wizardWidget(screen, QStringLiteral("p0editImportRadio")));
            // The list takes clicks once the radio button has enabled it.
            check(Screen::waitUntil([&] { return wizardWidget(screen, QStringLiteral("p0editImportTable")).enabled; }, 10000),
                  QStringLiteral("the list of imports stays disabled"));
            const std::optional<Row> row = wizardWidget(screen, QStringLiteral("p0editImportTable")).row(QStringLiteral("Scratch"));
            check(row && row->cells.size() > 1, QStringLiteral("the import \"Scratch\" is not listed"));
            // Its name: the list's first column, the id, is not shown.
            screen.click(row->cells.at(1).center());
            // Delete takes the row chosen: the first one is, until the click has come.
            check(Screen::waitUntil([&] {
                const std::optional<Row> chosen = wizardWidget(screen, QStringLiteral("p0editImportTable")).row(QStringLiteral("Scratch"));
                return chosen && chosen->selected;
            }, 10000), QStringLiteral("the import \"Scratch\" is not chosen"));
            screen.click(wizardWidget(screen, QStringLiteral("p0editImportDelete")));
            check(Screen::waitUntil([&] { return !wizardWidget(screen, QStringLiteral("p0editImportTable")).row(QStringLiteral("Scratch")); }, 10000),
                  QStringLiteral("the import \"Scratch\" is still listed"));
            screen.click(wizardWidget(screen, QStringLiteral("wCancel")));
            screen.waitForNone(named(QStringLiteral("p0editImportTable")), QStringLiteral("the import wizard"));
            expectBerths(3);
        });
        journey.step(QStringLiteral("quit and start again: each import drawn and found by the search"), [&] {
            journey.quit();
            journey.start();
            expectBerths(3);
        });
        journey.step(QStringLiteral("import one more, kill -9 and start again: all four drawn and found"), [&] {
            importBerth(QStringLiteral("Delta"), berths.at(3));
            journey.kill();
            journey.start();
            expectBerths(4);
        });
        journey.step(QStringLiteral("quit"), [&] { journey.quit(); });
    });
}

// The texts of tables as the user's programs save them: the source page shows the first rows as
// the run will read them, so a wrong code page is seen and changed before the run; a UTF-16 table
// is read; a failed run of an import made before leaves it as it was, listed once; a shapefile
// whose ".cpg" is a web page is imported with a warning.
TEST(Journey, ImportText)
{
    Journey journey(QStringLiteral("import_text"));
    Screen& screen = journey.screen();
    travel(journey, [&] {
        const fs::path folder = journey.temporary();
        journey.step(QStringLiteral("start the program on the sample atlas"), [&] { journey.start(); });
        journey.step(QStringLiteral("a Windows-1250 table: the source page shows its names as the default code page reads them, "
                                    "and right once Windows-1250 is chosen; found by its name"), [&] {
            orbisk::test::writeFile(folder / "leaders.csv", "Name,Lon,Lat\r\nWa\xB3\xEAsa,7.42100,43.73900\r\n\x8Alapa,7.41700,43.73300\r\n");
            screen.menu({QStringLiteral("File"), QStringLiteral("Import data...")});
            chooseSource(journey, {QStringLiteral("Leaders"), QStringLiteral("Comma Separated"), folder / "leaders.csv"});
            check(Screen::waitUntil([&] { return bool(wizardWidget(screen, QStringLiteral("p1previewTable")).row(QStringLiteral("Wa\u00B3\u00EAsa"))); }, 20000),
                  QStringLiteral("the source page does not show the first rows as Windows-1252 reads them"));
            journey.keepScreen(QStringLiteral("import_source_first_rows"));
            screen.click(wizardWidget(screen, QStringLiteral("wCancel")));
            screen.waitForNone(named(QStringLiteral("p1statusStatic")), QStringLiteral("the import wizard"));
            Source leaders{QStringLiteral("Leaders"), QStringLiteral("Comma Separated"), folder / "leaders.csv", true, 1, 2, QStringLiteral("Name")};
            leaders.codePage = QStringLiteral("Windows-1250 (Central European)");
            leaders.preview = QStringLiteral("Wa\u0142\u0119sa");
            const QString report = runImport(journey, leaders);
            check(report.contains(QStringLiteral("Windows-1250")), QStringLiteral("the report does not name the code page: %1").arg(report));
            expectImported(journey, {QStringLiteral("Wa\u0142\u0119sa"), 43.73900, 7.42100});
        });
        journey.step(QStringLiteral("a UTF-16 table with its byte-order mark: read as UTF-16, found by its name"), [&] {
            const std::u16string text = u"\uFEFFName,Lon,Lat\r\nKrak\u00F3w Quay,7.42500,43.73600\r\nGda\u0144sk Quay,7.43000,43.74000\r\n";
            std::string bytes;
            for (const char16_t unit : text)
                bytes += std::string{static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
            orbisk::test::writeFile(folder / "quays16.csv", bytes);
            const QString report = runImport(journey, {QStringLiteral("Quays sixteen"), QStringLiteral("Comma Separated"), folder / "quays16.csv",
                                                       true, 1, 2, QStringLiteral("Name")});
            check(report.contains(QStringLiteral("UTF-16")), QStringLiteral("the report does not name UTF-16: %1").arg(report));
            expectImported(journey, {QStringLiteral("Krak\u00F3w Quay"), 43.73600, 7.42500});
        });
        journey.step(QStringLiteral("a failed run of an import made before: the import stays, listed once, drawn and found"), [&] {
            orbisk::test::writeFile(folder / "leaders.csv", "Name,Lon,Lat\nLost,east,north\nAstray,west,south\n");
            Source leaders{QStringLiteral("Leaders"), QStringLiteral("Comma Separated"), folder / "leaders.csv", true, 1, 2, QStringLiteral("Name")};
            leaders.fails = true;
            runImport(journey, leaders, true);
            const Widget imports = listedImports(journey);
            const auto listed = std::count_if(imports.rows.begin(), imports.rows.end(), [](const Row& row) { return row.holds(QStringLiteral("Leaders")); });
            check(listed == 1, QStringLiteral("the import \"Leaders\" is listed %1 times").arg(listed));
            expectImported(journey, {QStringLiteral("Wa\u0142\u0119sa"), 43.73900, 7.42100});
        });
        journey.step(QStringLiteral("a shapefile whose .cpg is a web page: imported in the default reading, with a warning"), [&] {
            orbisk::test::writeFile(folder / "moorings.csv", "Name,Lon,Lat\nMooring Echo,7.42150,43.73900\n");
            check(ogr2ogr({QStringLiteral("-f"), QStringLiteral("ESRI Shapefile"), QString::fromStdString((folder / "moorings.shp").string()),
                           QString::fromStdString((folder / "moorings.csv").string()), QStringLiteral("-oo"), QStringLiteral("X_POSSIBLE_NAMES=Lon"),
                           QStringLiteral("-oo"), QStringLiteral("Y_POSSIBLE_NAMES=Lat"), QStringLiteral("-a_srs"), QStringLiteral("EPSG:4326")}),
                  QStringLiteral("GDAL did not write the shapefile (gdal-bin)"));
            orbisk::test::writeFile(folder / "moorings.cpg", "<!DOCTYPE html>\n<html><head><title>404 Not Found</title></head></html>\n");
            const QString report = runImport(journey, {QStringLiteral("Moorings"), QStringLiteral("ArcInfo"), folder / "moorings.shp", std::nullopt, -1, -1,
                                                       QStringLiteral("Name")});
            check(report.contains(QStringLiteral("names no code page")), QStringLiteral("the report gives no warning of the .cpg: %1").arg(report));
            expectImported(journey, {QStringLiteral("Mooring Echo"), 43.73900, 7.42150});
        });
        journey.step(QStringLiteral("quit"), [&] { journey.quit(); });
    });
}

// The GIS files are samples that others wrote: without them, or without the readers that tell
// where their points belong, this journey is skipped.
TEST(Journey, ImportGis)
{
    const std::optional<fs::path> shp = orbisk::test::sharedData("shp/mexico/cities.shp");
    const std::optional<fs::path> mif = orbisk::test::sharedData("mif/utf8.mif");
    if (!shp || !mif)
        GTEST_SKIP() << "sample data not found: shp/mexico/cities.shp, mif/utf8.mif";
    const std::optional<Point> city = shapefilePoint(*shp, QStringLiteral("NAME"));
    if (!city)
        GTEST_SKIP() << "pyshp does not read the shapefile (\"./setup.sh test\" installs python3-pyshp)";
    const std::optional<Point> mifFirst = mifPoint(*mif, QStringLiteral("Поле_А"));
    if (!mifFirst)
        GTEST_SKIP() << "GDAL's ogr2ogr does not read the MIF file (\"./setup.sh test\" installs gdal-bin)";
    Journey journey(QStringLiteral("import_gis"));
    Screen& screen = journey.screen();
    travel(journey, [&] {
        const fs::path folder = journey.temporary();
        journey.step(QStringLiteral("start the program on the sample atlas"), [&] { journey.start(); });
        journey.step(QStringLiteral("a shapefile of lines: refused where it is chosen, naming what it holds"), [&] {
            orbisk::test::writeFile(folder / "roads.csv", "WKT,Name\n\"LINESTRING (7.42 43.73,7.43 43.74)\",Quay road\n"
                                                          "\"LINESTRING (7.41 43.73,7.42 43.72)\",Rock road\n");
            check(ogr2ogr({QStringLiteral("-f"), QStringLiteral("ESRI Shapefile"), QString::fromStdString((folder / "roads.shp").string()),
                           QString::fromStdString((folder / "roads.csv").string()), QStringLiteral("-oo"), QStringLiteral("GEOM_POSSIBLE_NAMES=WKT"),
                           QStringLiteral("-a_srs"), QStringLiteral("EPSG:4326"), QStringLiteral("-nlt"), QStringLiteral("LINESTRING")}),
                  QStringLiteral("GDAL did not write the shapefile (gdal-bin)"));
            screen.menu({QStringLiteral("File"), QStringLiteral("Import data...")});
            chooseSource(journey, {QStringLiteral("Roads"), QStringLiteral("ArcInfo"), folder / "roads.shp"});
            check(Screen::waitUntil([&] { return wizardWidget(screen, QStringLiteral("p1statusStatic")).text == QLatin1String("connection failed"); }, 20000),
                  QStringLiteral("the layer of lines is taken: %1").arg(wizardWidget(screen, QStringLiteral("p1infoStatic")).text));
            const QString info = wizardWidget(screen, QStringLiteral("p1infoStatic")).text;
            check(info.contains(QStringLiteral("no point objects")) && info.contains(QStringLiteral("2 lines")),
                  QStringLiteral("the refusal does not say what the layer holds: %1").arg(info));
            check(!wizardWidget(screen, QStringLiteral("wNext")).enabled, QStringLiteral("Next leads on from a layer without points"));
            journey.keepScreen(QStringLiteral("import_lines_refused"));
            screen.click(wizardWidget(screen, QStringLiteral("wCancel")));
            screen.waitForNone(named(QStringLiteral("p1statusStatic")), QStringLiteral("the import wizard"));
        });
        journey.step(QStringLiteral("a shapefile in UTM with its .prj: its points where they are, its layer's contents named"), [&] {
            writePointShapefile(folder, "yards", "Name,Lon,Lat\nYard East,7.42150,43.73900\nYard West,7.41650,43.73250\n",
                                QStringLiteral("EPSG:32632"));
            screen.menu({QStringLiteral("File"), QStringLiteral("Import data...")});
            chooseSource(journey, {QStringLiteral("Yards"), QStringLiteral("ArcInfo"), folder / "yards.shp"});
            check(Screen::waitUntil([&] { return wizardWidget(screen, QStringLiteral("p1statusStatic")).text == QLatin1String("connected"); }, 20000),
                  QStringLiteral("the UTM layer did not connect: %1").arg(wizardWidget(screen, QStringLiteral("p1infoStatic")).text));
            const QString info = wizardWidget(screen, QStringLiteral("p1infoStatic")).text;
            check(info.contains(QStringLiteral("2 point object")), QStringLiteral("the source page does not count the points: %1").arg(info));
            screen.click(wizardWidget(screen, QStringLiteral("wCancel")));
            screen.waitForNone(named(QStringLiteral("p1statusStatic")), QStringLiteral("the import wizard"));
            runImport(journey, {QStringLiteral("Yards"), QStringLiteral("ArcInfo"), folder / "yards.shp", std::nullopt, -1, -1, QStringLiteral("Name")});
            expectImported(journey, {QStringLiteral("Yard East"), 43.73900, 7.42150});
        });
        journey.step(QStringLiteral("a shapefile in the British National Grid: the coordinate page starts with the wizard's national grid"), [&] {
            writePointShapefile(folder, "parks", "Name,Lon,Lat\nSt James's Park,-0.13410,51.50250\n", QStringLiteral("EPSG:27700"));
            screen.menu({QStringLiteral("File"), QStringLiteral("Import data...")});
            chooseSource(journey, {QStringLiteral("Parks"), QStringLiteral("ArcInfo"), folder / "parks.shp"});
            check(Screen::waitUntil([&] { return wizardWidget(screen, QStringLiteral("p1statusStatic")).text == QLatin1String("connected"); }, 20000),
                  QStringLiteral("the layer in the national grid did not connect: %1").arg(wizardWidget(screen, QStringLiteral("p1infoStatic")).text));
            next(screen);
            const QString grid = QStringLiteral("Great Britain - National Grid");
            check(Screen::waitUntil([&] {
                      const std::optional<Row> row = wizardWidget(screen, QStringLiteral("p2coordinateTable")).row(grid);
                      return row && row->selected;
                  }, 20000),
                  QStringLiteral("the coordinate page does not start with \"%1\"").arg(grid));
            check(wizardWidget(screen, QStringLiteral("wNext")).enabled, QStringLiteral("Next is disabled on the coordinate page"));
            journey.keepScreen(QStringLiteral("import_national_grid"));
            screen.click(wizardWidget(screen, QStringLiteral("wCancel")));
            screen.waitForNone(named(QStringLiteral("p2coordinateTable")), QStringLiteral("the import wizard"));
        });
        journey.step(QStringLiteral("a shapefile: its points where pyshp reads them"), [&] {
            for (const char* part : {"cities.shp", "cities.shx", "cities.dbf"})
                fs::copy_file(shp->parent_path() / part, folder / part, fs::copy_options::overwrite_existing);
            runImport(journey, {QStringLiteral("Cities"), QStringLiteral("ArcInfo"), folder / "cities.shp", std::nullopt, -1, -1,
                                QStringLiteral("NAME")});
            expectImported(journey, *city);
        });
        journey.step(QStringLiteral("a MIF file: its point where GDAL reads it"), [&] {
            for (const char* part : {"utf8.mif", "utf8.mid"})
                fs::copy_file(mif->parent_path() / part, folder / part, fs::copy_options::overwrite_existing);
            runImport(journey, {QStringLiteral("Mif points"), QStringLiteral("MapInfo"), folder / "utf8.mif", std::nullopt, -1, -1,
                                QStringLiteral("Поле_А")});
            expectImported(journey, *mifFirst);
        });
        journey.step(QStringLiteral("quit"), [&] { journey.quit(); });
    });
}

} // namespace
