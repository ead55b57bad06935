#pragma once

// The input of the view benchmark: a positions file, one view per line, and the log the
// benchmark writes its times to. The map view can override redraw to show each picture.
//
// A line gives "latitude,N|S,longitude,E|W,azimuth,zoom,tilt": latitude as ddmm.mmmm, longitude
// as dddmm.mmmm, the azimuth and tilt in degrees and the zoom in thousands.

#include "common/rovenna_export.h"
#include "common/filedriver/file_path.h"

#include <string>

namespace crust {

class ROVENNA_EXPORT ViewTester {
public:
    ViewTester() = default;
    ViewTester(const filedriver::FilePath& testPath, const filedriver::FilePath& logPath)
        : m_testPath(testPath), m_logPath(logPath)
    {
    }
    ViewTester(const ViewTester&) = default;
    ViewTester& operator=(const ViewTester&) = default;
    virtual ~ViewTester();

    virtual void redraw() {}

    const filedriver::FilePath& testPath() const { return m_testPath; }
    const filedriver::FilePath& logPath() const { return m_logPath; }

    // One view of the positions file, decoded: degrees (south and west negative), the zoom in
    // thousands, azimuth and tilt in degrees.
    struct Position {
        double latitude = 0;
        double longitude = 0;
        double azimuth = 0;
        double zoom = 0;
        double tilt = 0;
    };
    // False unless the line gives all seven values.
    static bool readPosition(const std::string& line, Position& position);
    // The log line that names the view.
    static std::string positionText(const Position& position);

private:
    filedriver::FilePath m_testPath;
    filedriver::FilePath m_logPath;
};

} // namespace crust
