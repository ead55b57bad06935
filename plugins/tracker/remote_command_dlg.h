#pragma once

// Remote commands to the navigation application of a vehicle's remote device, and the dialog in
// which the dispatcher composes one and chooses its channel (directly over TCP/IP, or through the
// GPRS server as the built-in unit's "remote_command" action).
//
// A command line is single-byte text: "$", the command name, "=" and the arguments for a command
// that has any, then CR LF. Typed texts go in between double quotes as typed; a text that the
// line cannot carry (a character without a single-byte form, a control character such as a line
// break, or a double quote, which would end the quoted text early) is refused before sending.

#include "common/tm_point.h"
#include "kanagom/usr_object.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;

namespace bss {
class ASubsystem;
}

namespace tracker {

namespace remote_command {

// "$name=arguments" (no "=" without arguments) and CR LF.
QString line(const QString& name, const QString& arguments = QString());
// A coordinate in map units (1/3,600,000 degree) in degrees, six significant digits at most.
QString degrees(int mapUnits);
// The arguments of "destination": each point as latitude "," longitude ";", the quoted message,
// then ";ask" and ";navigate" as asked.
QString destinationArguments(const std::vector<TmPoint<int>>& points, const QString& message, bool ask,
                             bool navigate);
// Whether a typed text can stand in a command line between double quotes.
bool canCarry(const QString& text);

} // namespace remote_command

class RemoteCommandDlg : public QDialog {
    Q_OBJECT

public:
    RemoteCommandDlg(bss::ASubsystem* subsystem, QWidget* parent);
    ~RemoteCommandDlg() override;

    // The composed line, valid after an accepted run.
    const QString& command() const { return m_command; }
    bool throughGprsServer() const { return m_throughGprsServer; }

public slots:
    void showCommandArguments(int iCommand);
    void includeRoutingPointsMessageChanged();
    void soundVolumeValueRadioButtonToggled();
    // Composes the line and closes the dialog; a typed text the line cannot carry is refused and
    // the dialog stays open.
    void accept() override;

signals:
    void getRtgPointsSets(QStringList& setsNames, bool bMustHaveDestination);
    void getRtgPointsSet(QString name, bool bDeparture, bool bWaypoints, bool bDestination,
                         std::vector<kanagom::usrObject>& rtgPoints);

private:
    void buildForm();
    // The line of the chosen command; empty when a typed text cannot be carried.
    QString composeLine();

    QString m_command;
    bss::ASubsystem* m_pSubsystem;
    bool m_throughGprsServer = true;

    QComboBox* m_pCommandComboBox = nullptr;
    QStackedWidget* m_pCommandArgumentsStackedWidget = nullptr;
    QLineEdit* m_pMessageTextLineEdit = nullptr;
    QCheckBox* m_pQuestionCheckBox = nullptr;
    QComboBox* m_pRoutingPointsSetsComboBox = nullptr;
    QCheckBox* m_pRoutingPointsMessageCheckBox = nullptr;
    QLineEdit* m_pRoutingPointsMessageLineEdit = nullptr;
    QCheckBox* m_pRoutingPointsAskCheckBox = nullptr;
    QCheckBox* m_pRoutingPointsNavigateCheckBox = nullptr;
    QRadioButton* m_pSoundOnRadioButton = nullptr;
    QRadioButton* m_pSoundOffRadioButton = nullptr;
    QRadioButton* m_pSoundValueRadioButton = nullptr;
    QSpinBox* m_pSoundValueSpinBox = nullptr;
    QSpinBox* m_pWindowLeftSpinBox = nullptr;
    QSpinBox* m_pWindowTopSpinBox = nullptr;
    QSpinBox* m_pWindowWidthSpinBox = nullptr;
    QSpinBox* m_pWindowHeightSpinBox = nullptr;
    QCheckBox* m_pWindowHasBorderCheckBox = nullptr;
    QRadioButton* m_pDayModeRadioButton = nullptr;
    QRadioButton* m_pNightModeRadioButton = nullptr;
    QRadioButton* m_pTcpIpRadioButton = nullptr;
    QRadioButton* m_pGprsRadioButton = nullptr;
    QPushButton* m_pSendCommandPushButton = nullptr;
    QPushButton* m_pCancelPushButton = nullptr;
};

} // namespace tracker
