#pragma once

// The base of the report wizard's pages. A page fills its controls from the request's settings
// when it is shown (currentChanged with its own id) and writes them back when it is left
// (savePage with its own id). Every page but the period page shows a white title frame at its
// top; every page shows, at its bottom, why values it holds cannot make a report, and tells the
// wizard when that changes, so that Finish waits for values that can.

#include <QColor>
#include <QString>
#include <QTime>
#include <QWidget>

class QExUnitsEditor;
class QLabel;
class QTimeEdit;

namespace velm {
class UnitConvertor;
}

namespace reporter_velm {

class ReporterVelm;
class Settings;

class AWizardPage : public QWidget {
    Q_OBJECT

public:
    static constexpr quint16 kNoId = 65535;

    AWizardPage(QWidget* parent, ReporterVelm* reporter);

    quint16 id() const { return m_id; }
    void setId(quint16 id) { m_id = id; }
    virtual QString title() const = 0;
    // Why the page's values cannot make a report; empty when they can.
    virtual QString problem() const { return QString(); }

    // The colour dialog of the pages; an invalid colour when it was cancelled. An answerer takes
    // the dialog's place (tests, unattended runs); null restores the dialog.
    using ColourAnswerer = QColor (*)(const QColor& initial);
    static void setColourAnswerer(ColourAnswerer answerer);
    static QColor chooseColour(const QColor& initial, QWidget* parent);
    // A length or reading in metres as the settings keep it: rounded half up.
    static int roundedMetres(double metres);

signals:
    void validityChanged();

public slots:
    virtual void currentChanged(int id) = 0;
    virtual void savePage(int id) = 0;

protected:
    // The widget the page's form is set up on, below the title frame (none when titled is false).
    QWidget* body(bool titled = true);
    Settings& settings() const;
    const velm::UnitConvertor& units() const;
    // Shows the problem of the page's values, if any, and tells the wizard.
    void checkValues();
    // Binds the editor to the reporter's units and shows the value with at least the decimals
    // asked for, more when the unit shown needs them to keep the value (1235 m shown in
    // kilometres is 1.235), so that visiting a page does not round what it holds.
    void showValue(QExUnitsEditor* editor, int type, double value, int decimals);
    // Checks the values again whenever the editor's text changes.
    void watch(QExUnitsEditor* editor);
    // The editor holds a number whose value in the base unit, rounded, lies within the range.
    static bool inRange(const QExUnitsEditor* editor, double lowest, double highest);
    // A length of 0 to the largest int of metres.
    static bool lengthInRange(const QExUnitsEditor* editor);
    // The idle limit in a time editor, which holds less than a day: a limit of a day or more
    // shows as its time past midnight and is stored back only when the editor was changed.
    void loadIdleLimit(QTimeEdit* editor);
    void storeIdleLimit(const QTimeEdit* editor);

    quint16 m_id = kNoId;
    ReporterVelm* m_pReporter;

private:
    QWidget* m_pBody = nullptr;
    QLabel* m_pProblem = nullptr;
    QTime m_idleLimitShown;
};

} // namespace reporter_velm
