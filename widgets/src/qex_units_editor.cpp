#include "widgets/qex_units_editor.h"

#include "common/unicode.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include <string>

QExUnitsEditor::QExUnitsEditor(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_pLineEdit(new QLineEdit(this)), m_pComboBox(new QComboBox(this)),
      m_pLabel(new QLabel(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(1);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pLineEdit);
    layout->addSpacing(5);
    layout->addWidget(m_pComboBox);
    layout->addWidget(m_pLabel);
    connect(m_pLineEdit, &QLineEdit::editingFinished, this, &QExUnitsEditor::editingFinished);
}

void QExUnitsEditor::init(const velm::UnitConvertor* convertor, velm::UnitConvertor::UnitType type)
{
    m_pConvertor = convertor;
    m_type = type;
    m_pLineEdit->clear();
    auto* validator = new QDoubleValidator(-2147483648.0, 2147483647.0, 3, m_pLineEdit);
    validator->setNotation(QDoubleValidator::StandardNotation);
    delete m_pLineEdit->validator();
    m_pLineEdit->setValidator(validator);
    unitsSystemChanged();
}

void QExUnitsEditor::setValue(double value, unsigned int decimals)
{
    if (!m_pConvertor)
        return;
    std::wstring unitName;
    const double number = m_pConvertor->format(value, m_type, unitName);
    if (number < 1 && number != 0 && decimals == 0)
        decimals = 2;
    m_decimals = decimals;
    const QString name = QString::fromStdWString(unitName);
    m_pLineEdit->setText(QLocale().toString(number, 'f', static_cast<int>(decimals)));
    m_pComboBox->setCurrentIndex(m_pComboBox->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive));
    m_pLabel->setText(name);
}

double QExUnitsEditor::value() const
{
    return value(m_pConvertor);
}

double QExUnitsEditor::value(const velm::UnitConvertor* convertor) const
{
    if (!convertor)
        return 0;
    const double number = QLocale().toDouble(m_pLineEdit->text());
    // Asked of the editor, not the screen, so that an editor not shown yet reads the same.
    const QString name = m_pComboBox->isVisibleTo(this) ? m_pComboBox->currentText() : m_pLabel->text();
    return convertor->convert(number, m_type, name.toStdWString().c_str());
}

void QExUnitsEditor::clear()
{
    m_pLineEdit->clear();
}

bool QExUnitsEditor::fillInUnitName(char const* name, std::uintptr_t context)
{
    reinterpret_cast<QComboBox*>(context)->addItem(QString::fromUtf8(name));
    return true;
}

void QExUnitsEditor::unitsSystemChanged()
{
    if (!m_pConvertor)
        return;
    const bool hadValue = !m_pLineEdit->text().isEmpty();
    double base = 0;
    if (hadValue) {
        velm::UnitConvertor shown;
        shown.init(m_shownSystem);
        base = value(&shown);
    }
    m_shownSystem = m_pConvertor->system();

    m_pComboBox->clear();
    for (const std::wstring& name : m_pConvertor->enumerate(m_type))
        fillInUnitName(velm::unicode::toUtf8(name).c_str(), reinterpret_cast<std::uintptr_t>(m_pComboBox));
    m_pLabel->clear();
    if (m_pComboBox->count() < 2) {
        m_pLabel->setText(m_pComboBox->itemText(0));
        m_pLabel->show();
        m_pComboBox->hide();
    } else {
        m_pComboBox->show();
        m_pLabel->hide();
    }
    if (hadValue)
        setValue(base, m_decimals);
}

void QExUnitsEditor::editingFinished()
{
    emit editLostFocus();
}
