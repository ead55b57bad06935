/*
 * Lets the user type a position in one of several coordinate systems and turns it into a point.
 * The constructor offers the systems that can express the starting point; choosing one builds
 * input fields from its format string and fills them from m_point. Before another system is chosen
 * or the dialog accepted, the fields are read back into m_point, so the position survives a change
 * of system. Conversions go through one shared coordinator, which setTextForm must first set to
 * the current system.
 */
#include "main/tavila_goto_dlg.h"

#include "beacon/doc.h"
#include "beacon/r_operator.h"
#include "beacon/rwb_operator.h"
#include "bss/an_application.h"
#include "common/convertor/conversion_set.h"
#include "common/xpath_node.h"

#include <QApplication>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include <climits>
#include <cmath>

namespace tavila {

namespace {

// The combo box holds only this text, and projectionSelected finds the system by comparing it, so
// both must come from here.
QString caption(const convertor::OneConversion& system)
{
    return TavilaGotoDlg::tr(QString::fromStdWString(system.caption()).toUtf8().constData());
}

// A real number of a converted text rounded to the nearest integer, half up.
bool roundedNumber(const std::wstring& text, int& value)
{
    bool ok = false;
    const double number = QString::fromStdWString(text).trimmed().toDouble(&ok);
    // The range is tested first because converting a double outside the range of int is undefined.
    // On failure value is left unchanged.
    if (!ok || !std::isfinite(number) || number < INT_MIN || number > INT_MAX)
        return false;
    // 2.5 gives 3, -2.5 gives -2 and -2.6 gives -3.
    value = static_cast<int>(std::floor(number + 0.5));
    return true;
}

} // namespace

// settings may be null; otherwise it must outlive the dialog, whose destructor writes to it.
// Without a centre both coordinates start at INT_MAX.
TavilaGotoDlg::TavilaGotoDlg(QWidget* parent, beacon::Doc* settings, const Point32bit* centre)
    : QDialog(parent), m_pSettings(settings), m_point(centre ? *centre : Point32bit(INT_MAX, INT_MAX))
{
    setupUi(this);
    setWindowIcon(QApplication::windowIcon());
    m_pCoordinator = std::make_unique<convertor::Coordinator>();
    m_pEditLayout = new QGridLayout(m_pEditWidgetsFrame);
    m_pEditLayout->setSpacing(4);
    m_pEditLayout->setContentsMargins(0, 0, 0, 0);

    const beacon::XPathNode root = m_pSettings ? m_pSettings->implementation() : beacon::XPathNode();
    const convertor::ConversionSet systems(m_pSettings ? &root : nullptr);
    const beacon::ROperator mpv(m_pSettings, L"/MPV");
    // The key is written back as it was when no system can be offered.
    m_currentKey = QString::fromStdWString(mpv.read(L"gotodialog", std::nothrow)).toStdString();
    const convertor::OneConversion* last = systems.find(m_currentKey);

    setTextForm(convertor::TextFormNumbers);
    for (const auto& [key, system] : systems.entries()) {
        m_pCoordinator->setCalculateRecipe(system.recipe().c_str());
        m_pCoordinator->setBoundary(system.boundary());
        std::wstring first;
        std::wstring second;
        if (!m_pCoordinator->recalculateF(m_point.x, m_point.y, first, second))
            continue;
        m_pCoordinateSystem->addItem(caption(system));
        // m_pCurrent will point into m_listed, so the systems are copied here; those of the local
        // set end with the constructor.
        m_listed[key] = system;
    }
    if (last) {
        const int index = m_pCoordinateSystem->findText(caption(*last));
        if (index >= 0)
            m_pCoordinateSystem->setCurrentIndex(index);
    }

    connect(m_pCoordinateSystem, &QComboBox::textActivated, this, &TavilaGotoDlg::projectionSelected);
    connect(m_pCancelPushButton, &QPushButton::clicked, this, &QDialog::close);
    connect(m_pGoToPushButton, &QPushButton::clicked, this, &TavilaGotoDlg::accept);
    // textActivated reports only the user's choice, not setCurrentIndex, so the first fields are
    // built by a direct call.
    projectionSelected(m_pCoordinateSystem->currentText());
}

TavilaGotoDlg::~TavilaGotoDlg()
{
    if (m_pSettings) {
        beacon::RWBOperator root(m_pSettings, nullptr);
        root.write(L"/MPV/gotodialog", QString::fromStdString(m_currentKey).toStdWString(), std::nothrow);
    }
}

// Also gives the coordinator the recipe and boundary of the current system, which the
// constructor's trial of the candidates has replaced.
void TavilaGotoDlg::setTextForm(convertor::CalculateModeValue form)
{
    m_pCoordinator->setCalculateMode(convertor::CalculateTextForm, form);
    if (m_pCurrent) {
        m_pCoordinator->setCalculateRecipe(m_pCurrent->recipe().c_str());
        m_pCoordinator->setBoundary(m_pCurrent->boundary());
    }
}

void TavilaGotoDlg::projectionSelected(const QString& text)
{
    // The old fields must be read while m_pCurrent still points to their system. If they can't be
    // read, m_point keeps its former value and the change goes on.
    readFields();
    for (const auto& [widget, takesValue] : m_editEntries)
        delete widget;
    m_editEntries.clear();
    m_pCurrent = nullptr;
    for (const auto& [key, system] : m_listed) {
        if (caption(system) == text) {
            m_pCurrent = &system;
            m_currentKey = key;
            break;
        }
    }
    if (!m_pCurrent)
        return;
    buildFields();
    fillFields();
}

// In the format, %d and %f make number fields, %ud and %uf fields without negative values, [text]
// a label and | a new row; other characters are skipped. For %d[deg]%f|%d, row 0 gets an integer
// field, the label deg and a real field, row 1 an integer field. readFields walks the format in
// the same way, so the two must change together.
void TavilaGotoDlg::buildFields()
{
    const QString format = QString::fromStdWString(m_pCurrent->format());
    int row = 0;
    int column = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('%') && i + 1 < format.size()) {
            auto* edit = new QLineEdit(m_pEditWidgetsFrame);
            edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            const QChar kind = format.at(++i);
            const QChar next = i + 1 < format.size() ? format.at(i + 1) : QChar();
            if (kind == QLatin1Char('d')) {
                edit->setValidator(new QIntValidator(edit));
            } else if (kind == QLatin1Char('f')) {
                edit->setValidator(new QDoubleValidator(edit));
            } else if (kind == QLatin1Char('u') && next == QLatin1Char('d')) {
                edit->setValidator(new QIntValidator(0, INT_MAX, edit));
                ++i;
            } else if (kind == QLatin1Char('u') && next == QLatin1Char('f')) {
                edit->setValidator(new QDoubleValidator(0, 4294967295.0, 5, edit));
                ++i;
            }
            m_pEditLayout->addWidget(edit, row, column++);
            m_editEntries.emplace_back(edit, true);
            edit->show();
        } else if (c == QLatin1Char('[')) {
            qsizetype end = format.indexOf(QLatin1Char(']'), i + 1);
            if (end < 0)
                end = format.size();
            auto* label = new QLabel(tr(format.mid(i + 1, end - i - 1).toUtf8().constData()), m_pEditWidgetsFrame);
            m_pEditLayout->addWidget(label, row, column++);
            m_editEntries.emplace_back(label, false);
            label->show();
            i = end;
        } else if (c == QLatin1Char('|')) {
            ++row;
            column = 0;
        }
    }
}

void TavilaGotoDlg::fillFields()
{
    setTextForm(convertor::TextFormNumbers);
    std::wstring first;
    std::wstring second;
    if (!m_pCoordinator->recalculateF(m_point.x, m_point.y, first, second))
        return;
    // Both coordinates become one list of words separated by single blanks. 30 15 and 59 56 fill
    // four fields in order; with too few words the last one ends the loop and later fields stay
    // empty, and surplus words are dropped.
    QString values = QString::fromStdWString(first + L" " + second).simplified();
    for (const auto& [widget, takesValue] : m_editEntries) {
        if (!takesValue)
            continue;
        auto* edit = static_cast<QLineEdit*>(widget);
        const qsizetype blank = values.indexOf(QLatin1Char(' '));
        if (blank < 0) {
            edit->setText(values);
            return;
        }
        edit->setText(values.left(blank));
        values = values.mid(blank + 1);
    }
}

// False without a message means there were no fields to read; a failed conversion shows one.
// m_point changes only on success.
bool TavilaGotoDlg::readFields()
{
    if (m_editEntries.empty() || !m_pCurrent)
        return false;
    // The values of the fields before the first "|" make the first coordinate, the rest the second.
    const QString format = QString::fromStdWString(m_pCurrent->format());
    QString parts[2];
    int part = 0;
    std::size_t entry = 0;
    for (qsizetype i = 0; i < format.size() && entry < m_editEntries.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('%') && i + 1 < format.size()) {
            const QChar kind = format.at(++i);
            if (kind == QLatin1Char('u') && i + 1 < format.size() &&
                (format.at(i + 1) == QLatin1Char('d') || format.at(i + 1) == QLatin1Char('f')))
                ++i;
            const auto* edit = static_cast<const QLineEdit*>(m_editEntries[entry++].first);
            // An empty field counts as 0: with %d[deg]%f|%d and the entries 30, nothing and 59,
            // the parts are 30 0 and 59.
            const QString value = edit->text().trimmed().isEmpty() ? QStringLiteral("0") : edit->text().trimmed();
            parts[part] += (parts[part].isEmpty() ? QString() : QStringLiteral(" ")) + value;
        } else if (c == QLatin1Char('[')) {
            const qsizetype end = format.indexOf(QLatin1Char(']'), i + 1);
            i = end < 0 ? format.size() : end;
            // Labels have entries too and must be stepped over, or the cast to QLineEdit would hit
            // a label.
            ++entry;
        } else if (c == QLatin1Char('|')) {
            part = 1;
        }
    }
    setTextForm(convertor::TextFormNumbers);
    std::wstring longitude;
    std::wstring latitude;
    Point32bit converted;
    if (m_pCoordinator->recalculateB(parts[0].toStdWString().c_str(), parts[1].toStdWString().c_str(), longitude,
                                     latitude) &&
        roundedNumber(longitude, converted.x) && roundedNumber(latitude, converted.y)) {
        m_point = converted;
        return true;
    }
    bss::AnApplication::messageInformation(tr("Go To position"), tr("Invalid coordinates entered."), QMessageBox::Ok);
    return false;
}

void TavilaGotoDlg::accept()
{
    if (!readFields())
        return;
    // Reversed corners stand for no limit, so the test is skipped. The edges belong to the area.
    const bool area = m_mapArea.x0 <= m_mapArea.x1 && m_mapArea.y0 <= m_mapArea.y1;
    if (area && (m_point.x < m_mapArea.x0 || m_point.x > m_mapArea.x1 || m_point.y < m_mapArea.y0 ||
                 m_point.y > m_mapArea.y1)) {
        bss::AnApplication::messageInformation(tr("Go To position"), tr("The position lies outside the open map."),
                                               QMessageBox::Ok);
        return;
    }
    // The text and the point must be ready before QDialog::accept ends the dialog.
    setTextForm(convertor::TextFormLong);
    m_pCoordinator->recalculateF(m_point.x, m_point.y, m_coordinateText);
    QDialog::accept();
}

} // namespace tavila
