#include "golden.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace orbisk::test {

namespace {

std::filesystem::path goldenPath(const std::string& name)
{
    return std::filesystem::path(ORBISK_GOLDEN_DIR) / (name + ".png");
}

std::filesystem::path failurePath(const std::string& name)
{
    const std::filesystem::path folder = std::filesystem::path(ORBISK_GOLDEN_FAILURES_DIR);
    std::filesystem::create_directories(folder);
    return folder / name;
}

QImage opaque(const QImage& image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

std::string compareWithGolden(const QImage& picture, const std::string& name)
{
    const QImage actual = opaque(picture);
    const char* update = std::getenv("ORBISK_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        actual.save(QString::fromStdString(goldenPath(name).string()), "PNG");
        return {};
    }
    const QImage golden = opaque(QImage(QString::fromStdString(goldenPath(name).string())));
    std::ostringstream differences;
    if (golden.isNull()) {
        differences << "no golden picture " << goldenPath(name);
    } else if (golden.size() != actual.size()) {
        differences << "size " << actual.width() << "x" << actual.height() << ", golden " << golden.width() << "x"
                    << golden.height();
    } else {
        QImage diff(actual.size(), QImage::Format_RGB32);
        int count = 0;
        for (int y = 0; y < actual.height(); ++y)
            for (int x = 0; x < actual.width(); ++x) {
                const bool same = (actual.pixel(x, y) & 0xFFFFFF) == (golden.pixel(x, y) & 0xFFFFFF);
                diff.setPixel(x, y, same ? 0xFF808080 : 0xFFFF0000);
                if (!same && count++ == 0)
                    differences << "first difference at (" << x << ", " << y << ")";
            }
        if (count == 0)
            return {};
        differences << ", " << count << " pixels differ";
        diff.save(QString::fromStdString(failurePath(name + "-diff.png").string()), "PNG");
    }
    actual.save(QString::fromStdString(failurePath(name + "-actual.png").string()), "PNG");
    differences << "; see " << failurePath(name + "-actual.png");
    return differences.str();
}

} // namespace orbisk::test
