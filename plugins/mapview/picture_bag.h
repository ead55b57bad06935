#pragma once

// The mouse cursors and operation pictures of every map window, read once per process from the
// atlas's picture folder. Cursors are numbered 1 to 19 as the windows ask for them (panning
// arrows 1 to 8, zoom rectangle, zoom in and out, grab, rotate, rectangle, ellipse, circle, free
// shape, target, measure); pictures 1 to 9 show the mouse operation of the same number.
// A cursor whose file is missing or unreadable takes a standard cursor shape of the same sense,
// so the pointer never disappears; a missing picture is empty and the cursor widget shows
// nothing.

#include "plugins/mapview/chartpane_export.h"

#include <QString>

#include <array>
#include <memory>

class QCursor;
class QPixmap;

class CHARTPANE_EXPORT PictureBag {
public:
    static constexpr int kCursors = 19;
    static constexpr int kPictures = 9;

    PictureBag();
    PictureBag(const PictureBag&) = delete;
    PictureBag& operator=(const PictureBag&) = delete;
    ~PictureBag();

    // Reads every file from the folder (ending in a separator); a loaded bag stays as it is.
    void load(const QString& folder);
    bool isLoaded() const { return m_loaded; }

    // Null outside 1 to 19 (cursors) or 1 to 9 (pictures).
    const QCursor* cursor(int n) const;
    const QPixmap* picture(int n) const;

    // The file names, numbered from 1.
    static const char* cursorFile(int n);
    static const char* pictureFile(int n);

private:
    bool m_loaded = false;
    std::array<std::unique_ptr<QCursor>, kCursors> m_cursors;
    std::array<std::unique_ptr<QPixmap>, kPictures> m_pictures;
};
