// Pictures written by our PNG encoder read back with the pixels Qt's own PNG writer keeps, through
// Qt's reader and through our decoder, which checks every CRC and the Adler-32; its deflate data
// reads back through zlib.

#include "ptolemaios/deflate_runs.h"
#include "ptolemaios/png_decoder.h"
#include "ptolemaios/png_encoder.h"
#include "tests/support/test_support.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace ptolemaios;

namespace {

// Antialiased curves, flat areas and, with alpha, every degree of cover over transparency.
QImage drawn(int width, int height, QImage::Format format)
{
    QImage image(width, height, format);
    image.fill(format == QImage::Format_RGB32 ? Qt::white : Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(0, 0, width / 3, height), QColor(200, 220, 255, 128));
    QPainterPath curve;
    curve.moveTo(0, height);
    for (int x = 0; x <= width; x += 7)
        curve.lineTo(x, height / 2 + (x * 37 % 23) - 11);
    painter.setPen(QPen(QColor(200, 30, 40, 230), 2.5));
    painter.drawPath(curve);
    painter.setBrush(QColor(30, 120, 60, 90));
    painter.drawEllipse(QRectF(width * 0.4, height * 0.2, width * 0.5, height * 0.7));
    return image;
}

QImage readBack(const std::filesystem::path& file)
{
    return QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_ARGB32);
}

// The bytes zlib reads back from raw deflate data; empty when it finds the data damaged.
std::vector<unsigned char> inflated(const std::vector<unsigned char>& raw, std::size_t expected)
{
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return {};
    std::vector<unsigned char> out(expected + 1);
    stream.next_in = const_cast<unsigned char*>(raw.data());
    stream.avail_in = static_cast<uInt>(raw.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&stream, Z_FINISH);
    const bool whole = status == Z_STREAM_END && stream.avail_in == 0;
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return whole ? out : std::vector<unsigned char>{};
}

// Runs of every length about the limits of a match, bytes that never repeat, several blocks, and
// literals so unevenly frequent that their plain Huffman code would be deeper than deflate allows.
TEST(PngEncoder, DeflatesRunsAsZlibReadsThem)
{
    struct Case {
        std::string name;
        std::vector<unsigned char> bytes;
    };
    std::vector<Case> cases = {{"nothing", {}}, {"one byte", {7}}, {"zeros", std::vector<unsigned char>(1 << 20, 0)}};
    std::vector<unsigned char> runs;
    for (const std::size_t length : {1, 2, 3, 4, 5, 257, 258, 259, 260, 261, 515, 516, 517, 1000})
        runs.insert(runs.end(), length, static_cast<unsigned char>(runs.size() % 251 + 1));
    cases.push_back({"runs", runs});
    std::mt19937 random(3);
    std::vector<unsigned char> noise(300000);
    for (unsigned char& b : noise)
        b = static_cast<unsigned char>(random());
    cases.push_back({"noise", noise});
    // Symbol k as often as the k-th Fibonacci number, in turn, so that no byte runs.
    std::vector<std::size_t> left = {1, 1};
    while (left.size() < 24)
        left.push_back(left[left.size() - 1] + left[left.size() - 2]);
    std::vector<unsigned char> skewed;
    for (bool any = true; any;) {
        any = false;
        for (std::size_t k = 0; k < left.size(); ++k)
            if (left[k] > 0) {
                skewed.push_back(static_cast<unsigned char>(k));
                --left[k];
                any = true;
            }
    }
    cases.push_back({"skewed", skewed});
    for (const Case& c : cases) {
        const std::vector<unsigned char> raw = deflateRuns(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(inflated(raw, c.bytes.size()), c.bytes) << c.name;
    }
    EXPECT_LT(deflateRuns(cases[2].bytes.data(), cases[2].bytes.size()).size(), 3000u) << "zeros go as runs";
}

TEST(PngEncoder, KeepsThePixelsQtsWriterKeeps)
{
    struct Case {
        const char* name;
        QImage image;
    };
    QImage straight = drawn(97, 41, QImage::Format_ARGB32_Premultiplied).convertToFormat(QImage::Format_ARGB32);
    const std::vector<Case> cases = {
        {"graph", drawn(1280, 480, QImage::Format_RGB32)},
        {"premultiplied alpha, odd width", drawn(333, 57, QImage::Format_ARGB32_Premultiplied)},
        {"straight alpha", straight},
        {"other format", drawn(65, 33, QImage::Format_RGB32).convertToFormat(QImage::Format_RGB888)},
        {"one pixel", drawn(1, 1, QImage::Format_ARGB32_Premultiplied)},
    };
    orbisk::test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ours = dir / "ours.png";
        const auto qts = dir / "qt.png";
        ASSERT_TRUE(savePng(c.image, QString::fromStdString(ours.string())));
        ASSERT_TRUE(c.image.save(QString::fromStdString(qts.string()), "PNG"));
        const QImage expected = readBack(qts);
        EXPECT_EQ(readBack(ours), expected);

        const std::string bytes = orbisk::test::readFile(ours);
        std::vector<unsigned char> rgba;
        PngDecoder decoder;
        decoder.decode(rgba, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        ASSERT_FALSE(decoder.hasError()) << decoder.error();
        const QImage decoded = QImage(rgba.data(), c.image.width(), c.image.height(), QImage::Format_RGBA8888)
                                   .convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(decoded, expected);
    }
}

TEST(PngEncoder, RefusesWhatItCannotWriteAndKeepsTheOldFile)
{
    orbisk::test::TempDir dir;
    const auto file = dir / "old.png";
    const QImage picture = drawn(20, 10, QImage::Format_RGB32);
    ASSERT_TRUE(savePng(picture, QString::fromStdString(file.string())));
    const std::string before = orbisk::test::readFile(file);
    EXPECT_FALSE(savePng(QImage(), QString::fromStdString(file.string())));
    EXPECT_FALSE(savePng(picture, QString::fromStdString((dir / "no" / "such" / "folder.png").string())));
    EXPECT_EQ(orbisk::test::readFile(file), before);
}

// A new file gets the bytes the replacing writer gives; an existing one is never overwritten.
TEST(PngEncoder, WritesANewFileOnly)
{
    orbisk::test::TempDir dir;
    const QImage picture = drawn(64, 24, QImage::Format_RGB32);
    const auto saved = dir / "saved.png";
    const auto fresh = dir / "fresh.png";
    ASSERT_TRUE(savePng(picture, QString::fromStdString(saved.string())));
    ASSERT_TRUE(writeNewPng(picture, QString::fromStdString(fresh.string())));
    EXPECT_EQ(orbisk::test::readFile(fresh), orbisk::test::readFile(saved));

    EXPECT_FALSE(writeNewPng(drawn(8, 8, QImage::Format_RGB32), QString::fromStdString(fresh.string())));
    EXPECT_EQ(orbisk::test::readFile(fresh), orbisk::test::readFile(saved));
    EXPECT_FALSE(writeNewPng(QImage(), QString::fromStdString((dir / "null.png").string())));
    EXPECT_FALSE(std::filesystem::exists(dir / "null.png"));
    EXPECT_FALSE(writeNewPng(picture, QString::fromStdString((dir / "no" / "such" / "folder.png").string())));
}

} // namespace
