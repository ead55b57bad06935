#include "widgets/qex_scale_combo.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

// v rounded to the given number of significant digits.
int roundSignificant(double v, int digits)
{
    int k = 0;
    for (double q = v / 10; q >= 1; q /= 10)
        ++k;
    const double p = std::pow(10.0, k - digits + 1);
    return static_cast<int>(std::floor(std::floor(v / p + 0.5) * p));
}

} // namespace

QExScaleCombo::QExScaleCombo(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^1:[0-9]*")), this));
    connect(this, &QComboBox::editTextChanged, this, &QExScaleCombo::_valueChanged);
    connect(lineEdit(), &QLineEdit::textChanged, this, &QExScaleCombo::_etextChanged);
    setDecadeSplit(3);
}

void QExScaleCombo::setDecadeSplit(int n)
{
    n = std::clamp(n, 2, 12);
    const double factor = std::pow(10.0, 1.0 / n);
    const int digits = n < 4 ? 1 : 2;
    clearEditText();
    addItem(minZoomText());
    for (double v = 1000.0; v < maxZoom(); v *= factor)
        addItem(QStringLiteral("1:%1").arg(roundSignificant(v, digits)));
    addItem(maxZoomText());
}

int QExScaleCombo::scale() const
{
    return scanScale(currentText());
}

void QExScaleCombo::setScale(int scale)
{
    const QString text = printScale(scale);
    const int index = findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        setCurrentIndex(index);
    else
        setEditText(text);
}

int QExScaleCombo::scanScale(const QString& text)
{
    if (text.isNull() || text == minZoomText())
        return 0;
    if (text == maxZoomText())
        return maxZoom();
    const QByteArray bytes = text.toLatin1();
    if (!bytes.startsWith("1:"))
        return 0;
    // Read as "%d" reads, but a number beyond the int range is clamped rather than undefined.
    const char* digits = bytes.constData() + 2;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(digits, &end, 10);
    if (end == digits)
        return 0;
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

QString QExScaleCombo::printScale(int scale)
{
    if (scale <= 0)
        return minZoomText();
    if (scale == maxZoom())
        return maxZoomText();
    return QStringLiteral("1:%1").arg(scale);
}

QString QExScaleCombo::minZoomText()
{
    return QObject::tr("detail");
}

QString QExScaleCombo::maxZoomText()
{
    return QObject::tr("whole map");
}

void QExScaleCombo::_valueChanged(const QString& text)
{
    emit scaleChanged(scanScale(text));
}

void QExScaleCombo::_etextChanged(const QString& text)
{
    // The prefix cannot be deleted.
    if (text.size() < 2)
        setEditText(QStringLiteral("1:"));
}
