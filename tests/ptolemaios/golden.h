#pragma once

// Golden pictures: small PNG files under tests/ptolemaios/golden/, compared pixel for pixel
// (the 8-bit renderer is exact). On a mismatch the test writes the actual picture and a diff
// (differing pixels red on grey) into golden-failures/ beside the build, for a person to look at.
// ORBISK_UPDATE_GOLDEN=1 rewrites the golden files instead.

#include <QImage>

#include <string>

namespace orbisk::test {

// Empty when the picture matches the golden file of that name; otherwise what differs.
std::string compareWithGolden(const QImage& actual, const std::string& name);

// Empty when two pictures drawn in the same run are equal pixel for pixel; otherwise what differs,
// with both pictures and their difference saved under the name as a golden mismatch is.
std::string comparePictures(const QImage& actual, const QImage& expected, const std::string& name);

} // namespace orbisk::test
