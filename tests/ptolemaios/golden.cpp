/*
 * Compares pictures pixel by pixel and turns a mismatch into a message plus PNG files for a person
 * to look at. Both public functions bring their pictures to one 32-bit format and share compare(),
 * where an empty string means equal. compareWithGolden reads the expected picture from disk or, in
 * update mode, overwrites that file and reports success. comparePictures gets both from its
 * caller, so it has the expected one saved as well.
 */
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

// Both sides of a comparison pass through here, so alpha and storage format cannot make equal
// colours differ. A null image stays null, which is how an unreadable golden file reaches the
// isNull() test in compare().
QImage opaque(const QImage& image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

// What differs between the picture and the expected one. On a difference the actual picture and
// the difference are saved, and the expected one too when it is not a golden file.
std::string compare(const QImage& actual, const QImage& expected, const std::string& expectedName,
                    const std::string& name, bool saveExpected)
{
    std::ostringstream differences;
    if (expected.isNull()) {
        differences << "no " << expectedName;
    } else if (expected.size() != actual.size()) {
        differences << "size " << actual.width() << "x" << actual.height() << ", " << expectedName << " "
                    << expected.width() << "x" << expected.height();
    } else {
        QImage diff(actual.size(), QImage::Format_RGB32);
        int count = 0;
        for (int y = 0; y < actual.height(); ++y)
            for (int x = 0; x < actual.width(); ++x) {
                const bool same = (actual.pixel(x, y) & 0xFFFFFF) == (expected.pixel(x, y) & 0xFFFFFF);
                diff.setPixel(x, y, same ? 0xFF808080 : 0xFFFF0000);
                // The increment runs for differing pixels alone, so the position is written once,
                // for the first in row order, while count goes on to the total.
                if (!same && count++ == 0)
                    differences << "first difference at (" << x << ", " << y << ")";
            }
        if (count == 0)
            return {};
        differences << ", " << count << " pixels differ";
        diff.save(QString::fromStdString(failurePath(name + "-diff.png").string()), "PNG");
        if (saveExpected)
            expected.save(QString::fromStdString(failurePath(name + "-expected.png").string()), "PNG");
    }
    // Also reached for a missing or differently sized expected picture, where no difference image
    // exists.
    actual.save(QString::fromStdString(failurePath(name + "-actual.png").string()), "PNG");
    differences << "; see " << failurePath(name + "-actual.png");
    return differences.str();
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
    std::ostringstream what;
    what << "golden picture " << goldenPath(name);
    return compare(actual, golden, what.str(), name, false);
}

std::string comparePictures(const QImage& actual, const QImage& expected, const std::string& name)
{
    return compare(opaque(actual), opaque(expected), "expected picture", name, true);
}

} // namespace orbisk::test
