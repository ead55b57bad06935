#pragma once

// The dialogs that describe an SQL source as six comma-separated fields (database, user, host,
// port, password, table): GatherSql for database servers, GatherOdbc, a file dialog with a table
// chooser, for workbooks and Access files reached over ODBC. Both list the tables live through a
// test connection of their own.

#include <QDialog>
#include <QFileDialog>
#include <QString>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace digger {

// The active modal window, else the active window, else the first visible top-level window; null
// without one. Dialogs of the data sources take it as their parent, so that they stay above the
// wizard.
QWidget* dialogParent();

// The name of the test connection both dialogs use.
constexpr const char* kTestConnection = "velmoraOdbcTest";

// The user name a server login takes when none is given, and the login part of an Access
// connection text; both are settings ("SOFTWARE\Velmora\Digger": "DefaultUser", "AccessLogin").
QString defaultSqlUser();
QString accessLogin();

class GatherSql : public QDialog {
    Q_OBJECT
public:
    explicit GatherSql(QWidget* parent);
    ~GatherSql() override;

    void setDriver(const QString& qtDriver, const QString& caption);
    // Six comma-separated fields; another count is refused (false) and changes nothing.
    bool setValue(const QString& value);
    QString value() const;

    // How many times the tables were listed, for those who watch the dialog.
    int refills() const { return m_refills; }

public slots:
    void timedEdit();
    void beginEdit();
    void tabChosen(const QString& table);
    void tryFillTables();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void accepting();

public:
    QLabel* m_driverName;
    QGroupBox* groupBox_1;
    QLineEdit* m_dataBase;
    QLineEdit* m_portNumber;
    QLineEdit* m_userName;
    QLineEdit* m_passWord;
    QLineEdit* m_hostName;
    QComboBox* m_tableNames;
    QGroupBox* groupBox_2;
    QPushButton* buttonHelp;
    QPushButton* buttonOk;
    QPushButton* buttonCancel;

private:
    QString m_chosenTable;
    QTimer* m_timer;
    int m_refills = 0;
};

class GatherOdbc : public QFileDialog {
    Q_OBJECT
public:
    GatherOdbc(QWidget* parent, const QString& directory, const QString& filter, const QString& qtDriver);
    ~GatherOdbc() override;

    bool setValue(const QString& value);
    QString value() const;

    // The ODBC connection text of a file: workbooks and Access files by their extension (letter
    // case counts); empty for any other file, or one whose name holds ";" or ",".
    static QString connectionText(const QString& fileName);

    QComboBox* tableChooser() const { return m_tables; }

public slots:
    void _fileChosen(const QString& file);
    void _tableChosen(const QString& table);

private:
    // The table names of the current file, cleaned for show or as the driver gives them.
    QStringList tableNames(bool forShow) const;
    void refillTables();

    QString m_currentFile;
    QString m_chosenTable;
    QLabel* m_label;
    QComboBox* m_tables;
};

} // namespace digger
