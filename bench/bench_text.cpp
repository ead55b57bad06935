// Laying out and painting 10,000 map labels (street-like names of 4 to 24 characters at 11 to
// 15 pixels, anti-aliased, black) into a 1920 × 1080 32-bit picture:
//   - ours: the font pool over FreeType's cache and a text atom per label (layout, then coverage
//     blended straight into the picture);
//   - the peer: QPainter::drawText with the same DejaVu Sans file (added to Qt's font database)
//     into a QImage of Format_RGB32, antialiasing on, fonts made once per size outside the loop,
//     its glyph cache warm.
// Both start warm: every size has been drawn once before timing. items_per_second counts labels;
// the counter font_file_opens shows how many times a warm run opened a font file (goal: 0).
// Goal: ours no slower than QPainter.
//
// That is QPainter's strongest honest setup for antialiased text: fonts and glyph cache warm,
// the fast RGB32 raster path.

#include "ptolemaios/pixmap.h"
#include "ptolemaios/pool_font.h"
#include "ptolemaios/text_atom.h"
#include "ratio_reporter.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kLabels = 10000;
const char* kFontFolder = "/usr/share/fonts/truetype/dejavu";

struct Label {
    std::wstring text;
    int x, y, size;
};

const std::vector<Label>& labels()
{
    static const std::vector<Label> all = [] {
        std::mt19937 random(20261214);
        const std::wstring syllables[] = {L"ber", L"lin",   L"str",  L"aße", L"gar", L"ten",  L"Ost", L"ring", L"Au",
                                          L"weg", L"Platz", L"mühl", L"Brü", L"cke", L"Nord", L"hof", L"Ave"};
        std::uniform_int_distribution<int> pick(0, 16), parts(2, 7), x(0, kWidth - 200), y(0, kHeight - 20),
            size(11, 15);
        std::vector<Label> result(kLabels);
        for (Label& label : result) {
            const int n = parts(random);
            for (int i = 0; i < n; ++i)
                label.text += syllables[pick(random)];
            if (n > 4)
                label.text.insert(label.text.size() / 2, L" ");
            label.x = x(random);
            label.y = y(random);
            label.size = size(random);
        }
        return result;
    }();
    return all;
}

QGuiApplication& application()
{
    static int argc = 1;
    static char name[] = "bench_text";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Left to the end of the process: Qt's font cache must outlive the application object.
    static auto* app = new QGuiApplication(argc, argv);
    return *app;
}

void BM_TextAtom(benchmark::State& state)
{
    if (!std::filesystem::exists(std::filesystem::path(kFontFolder) / "DejaVuSans.ttf")) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    ptolemaios::PoolFont pool;
    pool.addFontPath(filedriver::FilePath(std::wstring(L"/usr/share/fonts/truetype/dejavu/")));
    pool.poluteFonts();
    unsigned fonts[16] = {};
    for (int size = 11; size <= 15; ++size)
        fonts[size] = pool.idFont(L"DejaVu Sans", L"Book", size);
    ptolemaios::TextAtom atom;
    atom.setPool(&pool);
    ptolemaios::Pixmap picture(TmSize<int>(kWidth, kHeight));
    const int effect = (1 << 24) | (1 << 26) | (1 << 28);
    auto paint = [&] {
        for (const Label& label : labels()) {
            atom.loadText(fonts[label.size], label.text, TmPoint<int>(label.x, label.y), effect);
            atom.drawText(picture, velm::Colour(0, 0, 0), velm::Colour(255, 255, 255));
        }
    };
    picture.fillRect(velm::Colour(255, 255, 255));
    paint(); // warm
    const long opens = ptolemaios::PoolFont::fontFileOpens();
    for (auto _ : state) {
        picture.fillRect(velm::Colour(255, 255, 255));
        paint();
        benchmark::DoNotOptimize(picture.pixels());
    }
    state.counters["font_file_opens"] = static_cast<double>(ptolemaios::PoolFont::fontFileOpens() - opens);
    state.SetItemsProcessed(state.iterations() * kLabels);
}

void BM_QPainterDrawText(benchmark::State& state)
{
    application();
    const int id = QFontDatabase::addApplicationFont(QString(kFontFolder) + "/DejaVuSans.ttf");
    if (id < 0) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    const QString family = QFontDatabase::applicationFontFamilies(id).value(0);
    std::vector<QFont> fonts(16);
    for (int size = 11; size <= 15; ++size) {
        fonts[size] = QFont(family);
        fonts[size].setPixelSize(size);
        fonts[size].setStyleStrategy(QFont::PreferAntialias);
    }
    std::vector<QString> texts;
    for (const Label& label : labels())
        texts.push_back(QString::fromStdWString(label.text));
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    auto paint = [&] {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.setPen(Qt::black);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const Label& label = labels()[i];
            painter.setFont(fonts[label.size]);
            painter.drawText(label.x, label.y + label.size, texts[i]);
        }
    };
    image.fill(Qt::white);
    paint(); // warm
    for (auto _ : state) {
        image.fill(Qt::white);
        paint();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * kLabels);
}

} // namespace

BENCHMARK(BM_TextAtom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QPainterDrawText)->Unit(benchmark::kMillisecond);

// The pairs whose ours / peer lines the shared main prints.
[[maybe_unused]] const bool kRatios = orbisk::bench::addRatio("Text vs QPainter", "BM_TextAtom", "BM_QPainterDrawText");
