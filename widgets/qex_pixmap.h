#pragma once

// A QPixmap that also loads icon files (".ico"): their transparent pixels stay transparent and
// every other pixel is opaque.

#include "common/rovenna_export.h"

#include <QPixmap>
#include <QString>

class ROVENNA_EXPORT QExPixmap : public QPixmap {
public:
    QExPixmap() = default;
    QExPixmap(const QPixmap& pixmap) : QPixmap(pixmap) {}
    explicit QExPixmap(const QString& fileName) { loadEx(fileName); }
    QExPixmap& operator=(const QPixmap& pixmap)
    {
        QPixmap::operator=(pixmap);
        return *this;
    }

    bool loadEx(const QString& fileName);
};
