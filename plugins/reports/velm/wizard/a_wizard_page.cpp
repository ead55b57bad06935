/*
 * Supplies what the wizard pages share: the frame around a form, access to the request's settings,
 * and the checking of unit editors. A page sets its form up on body() and then calls watch() on
 * its editors, so that each edit runs checkValues. That asks the page's own problem(), shows the
 * answer in the label under the form and emits validityChanged.
 */
#include "velm/wizard/a_wizard_page.h"

#include "velm/reporter_velm.h"
#include "velm/settings.h"
#include "widgets/qex_units_editor.h"

#include <QColorDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QLineEdit>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <climits>
#include <cmath>

namespace reporter_velm {

namespace {
// One answerer for the whole process, shared by all pages.
AWizardPage::ColourAnswerer g_colourAnswerer = nullptr;
}

void AWizardPage::setColourAnswerer(ColourAnswerer answerer)
{
    g_colourAnswerer = answerer;
}

QColor AWizardPage::chooseColour(const QColor& initial, QWidget* parent)
{
    return g_colourAnswerer ? g_colourAnswerer(initial) : QColorDialog::getColor(initial, parent);
}

int AWizardPage::roundedMetres(double metres)
{
    // Halves go up for negative values too: 1234.5 gives 1235 and -1.5 gives -1, where std::round
    // would give -2. The result must fit an int, so check the editor with lengthInRange first.
    return static_cast<int>(std::floor(metres + 0.5));
}

void AWizardPage::showValue(QExUnitsEditor* editor, int type, double value, int decimals)
{
    const auto unitType = static_cast<velm::UnitConvertor::UnitType>(type);
    editor->init(&units(), unitType);
    std::wstring unit;
    // The converted value only serves to count decimals; the editor is given the original one.
    // Starting from 0 decimals, a shown 12.5 rounds to 13, which is off, then to 12.5, so it stops
    // at 1. The small tolerance keeps conversion noise from adding digits.
    const double shown = units().format(value, unitType, unit);
    // The editor accepts three decimals.
    while (decimals < 3 && std::abs(shown - std::round(shown * std::pow(10, decimals)) / std::pow(10, decimals)) >
                               1e-9 * std::max(1.0, std::abs(shown)))
        ++decimals;
    editor->setValue(value, static_cast<unsigned>(decimals));
}

void AWizardPage::watch(QExUnitsEditor* editor)
{
    if (auto* edit = editor->findChild<QLineEdit*>())
        connect(edit, &QLineEdit::textChanged, this, &AWizardPage::checkValues);
}

bool AWizardPage::inRange(const QExUnitsEditor* editor, double lowest, double highest)
{
    const auto* edit = editor->findChild<QLineEdit*>();
    if (edit && !edit->hasAcceptableInput())
        return false;
    // Rounds before comparing, so with a highest of 1000 an entry of 1000.4 passes and 1000.5
    // fails.
    const double value = std::floor(editor->value() + 0.5);
    return value >= lowest && value <= highest;
}

bool AWizardPage::lengthInRange(const QExUnitsEditor* editor)
{
    return inRange(editor, 0, INT_MAX);
}

AWizardPage::AWizardPage(QWidget* parent, ReporterVelm* reporter) : QWidget(parent), m_pReporter(reporter) {}

QWidget* AWizardPage::body(bool titled)
{
    // Later calls return the same widget and ignore titled.
    if (m_pBody)
        return m_pBody;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (titled) {
        auto* frame = new QFrame(this);
        frame->setObjectName(QStringLiteral("titleFrame"));
        frame->setStyleSheet(QStringLiteral("QFrame{background : white}"));
        auto* row = new QHBoxLayout(frame);
        auto* icon = new QLabel(frame);
        icon->setPixmap(QPixmap(QStringLiteral(":/buttons/wiz_ico.png")));
        // title() is pure virtual in this class, so body() must be called from the derived page's
        // constructor or later, not from the base constructor.
        auto* text = new QLabel(title(), frame);
        text->setObjectName(QStringLiteral("titleLabel"));
        text->setStyleSheet(QStringLiteral("QLabel{font : bold;font-size:18px}"));
        row->addWidget(icon);
        row->addWidget(text, 1);
        layout->addWidget(frame);
    }
    m_pBody = new QWidget(this);
    layout->addWidget(m_pBody, 1);
    m_pProblem = new QLabel(this);
    m_pProblem->setObjectName(QStringLiteral("problemLabel"));
    m_pProblem->setStyleSheet(QStringLiteral("QLabel{color: #b00000; font: bold}"));
    m_pProblem->setWordWrap(true);
    m_pProblem->setContentsMargins(9, 0, 9, 4);
    m_pProblem->hide();
    layout->addWidget(m_pProblem);
    return m_pBody;
}

Settings& AWizardPage::settings() const
{
    return *m_pReporter->reportSettings();
}

const velm::UnitConvertor& AWizardPage::units() const
{
    return m_pReporter->units();
}

void AWizardPage::checkValues()
{
    const QString text = problem();
    // The label does not exist until body() has run.
    if (m_pProblem) {
        m_pProblem->setText(text);
        m_pProblem->setVisible(!text.isEmpty());
    }
    // Emitted on every check, even when the answer is the same as before.
    emit validityChanged();
}

void AWizardPage::loadIdleLimit(QTimeEdit* editor)
{
    m_idleLimitShown = settings().separationTime();
    editor->setTime(m_idleLimitShown);
}

void AWizardPage::storeIdleLimit(const QTimeEdit* editor)
{
    // A limit of 90000 s shows as 01:00:00; storing that unedited would cut it to 3600 s. The
    // comparison relies on loadIdleLimit having run first.
    if (editor->time() != m_idleLimitShown)
        settings().setSeparationTime(editor->time());
}

} // namespace reporter_velm
