/*
 * Loads the cursors and menu pictures of the map view from a folder and hands them out by number.
 * Numbers start at 1 and follow the order of the two file tables, so that order is part of the
 * interface. load fills the bag once; the accessors then return pointers that the bag owns, or
 * null for a number outside the tables.
 */
#include "plugins/mapview/picture_bag.h"

#include "common/platform/path_lookup.h"

#include <QCursor>
#include <QPixmap>

namespace {

// The hot spot applies only to a picture read from the file; a fallback shape brings its own.
struct CursorFile {
    const char* file;
    int hotX;
    int hotY;
    // The standard shape that stands in when the file is missing.
    Qt::CursorShape fallback;
};

// Cursor n is entry n - 1. The first eight follow MousePanningMode: PanUpRight is 1 and gets the
// 045 file, PanUp is 8 and gets the 360 file. Inserting an entry would shift every number after
// it.
const CursorFile kCursorFiles[PictureBag::kCursors] = {
    {"cursor-move-045.png", 14, 14, Qt::SizeBDiagCursor}, {"cursor-move-090.png", 14, 14, Qt::SizeHorCursor},
    {"cursor-move-135.png", 14, 14, Qt::SizeFDiagCursor}, {"cursor-move-180.png", 14, 14, Qt::SizeVerCursor},
    {"cursor-move-225.png", 14, 14, Qt::SizeBDiagCursor}, {"cursor-move-270.png", 14, 14, Qt::SizeHorCursor},
    {"cursor-move-315.png", 14, 14, Qt::SizeFDiagCursor}, {"cursor-move-360.png", 14, 14, Qt::SizeVerCursor},
    {"cursor-zoom-1.png", 0, 0, Qt::CrossCursor},         {"cursor-zoom-2.png", 0, 0, Qt::PointingHandCursor},
    {"cursor-zoom-3.png", 0, 0, Qt::ArrowCursor},         {"cursor-grab.png", 0, 0, Qt::ClosedHandCursor},
    {"cursor-rotate.png", 0, 0, Qt::CrossCursor},         {"cursor-rect.png", 0, 0, Qt::CrossCursor},
    {"cursor-ellipse.png", 0, 0, Qt::CrossCursor},        {"cursor-circle.png", 0, 0, Qt::CrossCursor},
    {"cursor-float.png", 0, 0, Qt::CrossCursor},          {"cursor-target.png", 11, 11, Qt::CrossCursor},
    {"cursor-measure.png", 0, 0, Qt::CrossCursor},
};

// The order matches MouseOperationMode from OperationZoom (1) to OperationFloat (9), unlike that
// of the cursors above.
const char* const kPictureFiles[PictureBag::kPictures] = {
    "menu-tools-cursor-zoom.png",       "menu-tools-cursor-grabber-hand.png", "menu-tools-cursor-rotate.png",
    "mode-target.png",                  "mode-measure.png",                   "menu-tools-search-rectangular.png",
    "menu-tools-search-elliptic.png",   "menu-tools-search-circle.png",       "menu-tools-search-free-shape.png",
};

QPixmap readPicture(const QString& folder, const char* file)
{
    // The names are joined without a separator, so the folder must end with one.
    const QString path = folder + QString::fromLatin1(file);
    return QPixmap(QString::fromStdString(velm::platform::lookupPath(path.toStdWString())));
}

} // namespace

PictureBag::PictureBag() = default;

PictureBag::~PictureBag() = default;

void PictureBag::load(const QString& folder)
{
    // A second call does nothing, even with another folder, so pointers already handed out stay
    // valid.
    if (m_loaded)
        return;
    for (int i = 0; i < kCursors; ++i) {
        const CursorFile& f = kCursorFiles[i];
        const QPixmap pixmap = readPicture(folder, f.file);
        m_cursors[static_cast<std::size_t>(i)] = pixmap.isNull() ? std::make_unique<QCursor>(f.fallback)
                                                                 : std::make_unique<QCursor>(pixmap, f.hotX, f.hotY);
    }
    for (int i = 0; i < kPictures; ++i)
        m_pictures[static_cast<std::size_t>(i)] = std::make_unique<QPixmap>(readPicture(folder, kPictureFiles[i]));
    m_loaded = true;
}

const QCursor* PictureBag::cursor(int n) const
{
    // Before load, a valid number gives null as well, because its slot is still empty.
    return n >= 1 && n <= kCursors ? m_cursors[static_cast<std::size_t>(n - 1)].get() : nullptr;
}

const QPixmap* PictureBag::picture(int n) const
{
    return n >= 1 && n <= kPictures ? m_pictures[static_cast<std::size_t>(n - 1)].get() : nullptr;
}

const char* PictureBag::cursorFile(int n)
{
    // Reads only the table, so it answers without load and whether or not the file exists.
    return n >= 1 && n <= kCursors ? kCursorFiles[n - 1].file : nullptr;
}

const char* PictureBag::pictureFile(int n)
{
    return n >= 1 && n <= kPictures ? kPictureFiles[n - 1] : nullptr;
}
