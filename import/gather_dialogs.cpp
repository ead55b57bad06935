/*
 * Asks the user for a data source, either a database server or an Access or Excel file, and
 * returns the choice as one text of six comma-separated fields. Both dialogs work alike: input
 * changes, the test connection is closed, set up anew and opened, and its tables fill a combo box.
 * setValue() restores a stored text and value() writes one. The connection is registered with Qt
 * under one name shared by both dialogs, so only one of them can use it at a time.
 */
#include "import/gather_dialogs.h"

#include "common/platform/registry.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QTimer>
#include <QVBoxLayout>

namespace digger {

namespace {

// The registry key under which setting() looks up its values.
constexpr const char* kSettingsKey = "SOFTWARE\\Velmora\\Digger";
// A typing pause this long lists the tables again.
constexpr int kEditPause = 300;

// Any status other than Found yields the fallback. A value that exists but is empty counts as
// found and is returned empty.
QString setting(const char* name, const QString& fallback)
{
    const velm::platform::RegistryRead read = velm::platform::readRegistryValue(kSettingsKey, name, 1024);
    return read.status == velm::platform::RegistryStatus::Found ? QString::fromStdString(read.value) : fallback;
}

// Unregisters the shared connection if there is one; the check avoids asking Qt to remove an
// unknown name. QSqlDatabase objects are handles to the registered connection, so none should be
// kept beyond the function that fetched it.
void dropTestConnection()
{
    if (QSqlDatabase::contains(kTestConnection))
        QSqlDatabase::removeDatabase(kTestConnection);
}

} // namespace

// Looks for a parent in falling order of preference: the active modal window, the active window,
// then a visible top-level window. The result may be null, which gives a dialog without a parent.
QWidget* dialogParent()
{
    // The modal window the user works in (the wizard) first; a hidden window may be one that
    // waits for its deletion, which would take a dialog parented to it along.
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    // The active window counts only while visible; otherwise the search goes on.
    if (QWidget* active = QApplication::activeWindow(); active && active->isVisible())
        return active;
    // The last resort when no window of the application is active, for example while another
    // program has the focus. Windows that have a parent of their own are passed over.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget && widget->isVisible() && !widget->parentWidget())
            return widget;
    return nullptr;
}

// Stands in for an empty user field when GatherSql connects. The registry can override the
// built-in name.
QString defaultSqlUser()
{
    return setting("DefaultUser", QStringLiteral("root"));
}

// The login attributes that connectionText() appends for an Access file. They need the form
// "name=value;", since they are joined on as they are.
QString accessLogin()
{
    return setting("AccessLogin", QStringLiteral("Uid=Admin;Pwd=;"));
}

// Builds the form and wires it up. The table list and OK start disabled, and only tryFillTables()
// enables them, once a connection has delivered at least one table. The dialog has no connection
// of its own until setDriver() is called.
GatherSql::GatherSql(QWidget* parent) : QDialog(parent)
{
    setObjectName("GatherSqlDlg");
    setWindowTitle(tr("Data Source"));
    setMinimumSize(560, 180);
    auto* outer = new QVBoxLayout(this);
    m_driverName = new QLabel(tr("driver name"), this);
    m_driverName->setObjectName("m_driverName");
    outer->addWidget(m_driverName);

    groupBox_1 = new QGroupBox(this);
    groupBox_1->setObjectName("groupBox_1");
    auto* grid = new QGridLayout(groupBox_1);
    const auto label = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, groupBox_1);
        l->setObjectName(name);
        return l;
    };
    const auto edit = [this](const char* name) {
        auto* e = new QLineEdit(groupBox_1);
        e->setObjectName(name);
        e->setMinimumSize(100, 20);
        return e;
    };
    m_dataBase = edit("m_dataBase");
    m_portNumber = edit("m_portNumber");
    m_userName = edit("m_userName");
    m_passWord = edit("m_passWord");
    m_passWord->setEchoMode(QLineEdit::Password);
    m_hostName = edit("m_hostName");
    m_tableNames = new QComboBox(groupBox_1);
    m_tableNames->setObjectName("m_tableNames");
    m_tableNames->setMinimumSize(100, 20);
    m_tableNames->setEnabled(false);
    grid->addWidget(label("label4", tr("Database:")), 0, 0);
    grid->addWidget(m_dataBase, 0, 1);
    grid->addWidget(label("label1", tr("Port Number:")), 0, 2);
    grid->addWidget(m_portNumber, 0, 3);
    grid->addWidget(label("label3", tr("User Name:")), 1, 0);
    grid->addWidget(m_userName, 1, 1);
    grid->addWidget(label("label2", tr("Password:")), 1, 2);
    grid->addWidget(m_passWord, 1, 3);
    grid->addWidget(label("label5", tr("Host Name:")), 2, 0);
    grid->addWidget(m_hostName, 2, 1);
    grid->addWidget(label("label", tr("Table:")), 2, 2);
    grid->addWidget(m_tableNames, 2, 3);
    outer->addWidget(groupBox_1);

    groupBox_2 = new QGroupBox(this);
    groupBox_2->setObjectName("groupBox_2");
    auto* buttons = new QHBoxLayout(groupBox_2);
    buttonHelp = new QPushButton(tr("Help"), groupBox_2);
    buttonHelp->setObjectName("buttonHelp");
    buttonHelp->setShortcut(QKeySequence(Qt::Key_F1));
    buttonOk = new QPushButton(tr("OK"), groupBox_2);
    buttonOk->setObjectName("buttonOk");
    buttonOk->setDefault(true);
    buttonOk->setEnabled(false);
    buttonCancel = new QPushButton(tr("Cancel"), groupBox_2);
    buttonCancel->setObjectName("buttonCancel");
    buttons->addWidget(buttonHelp);
    buttons->addStretch();
    buttons->addWidget(buttonOk);
    buttons->addWidget(buttonCancel);
    outer->addWidget(groupBox_2);

    // Each call places its second widget right behind the first, so the calls form a chain and
    // have to stay in this order.
    setTabOrder(m_userName, m_hostName);
    setTabOrder(m_hostName, m_portNumber);
    setTabOrder(m_portNumber, m_passWord);
    setTabOrder(m_passWord, m_tableNames);
    setTabOrder(m_tableNames, buttonHelp);
    setTabOrder(buttonHelp, buttonOk);
    setTabOrder(buttonOk, buttonCancel);

    // One timer, restarted by every keystroke: the tables are listed once typing pauses, and not
    // while the password is being typed, so half a password never tries a login.
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(kEditPause);
    connect(m_timer, &QTimer::timeout, this, &GatherSql::timedEdit);
    // Lets eventFilter() see when the password field loses the focus, for which QLineEdit offers
    // no suitable signal.
    m_passWord->installEventFilter(this);

    // OK goes through accepting(), which can refuse, while Cancel closes the dialog at once.
    connect(buttonOk, &QPushButton::released, this, &GatherSql::accepting);
    connect(buttonCancel, &QPushButton::released, this, &QDialog::reject);
    for (QLineEdit* field : {m_dataBase, m_userName, m_hostName, m_portNumber, m_passWord})
        connect(field, &QLineEdit::textChanged, this, &GatherSql::beginEdit);
    // textActivated is sent only for a choice made by the user. Clearing and refilling the list
    // therefore does not overwrite the remembered table.
    connect(m_tableNames, &QComboBox::textActivated, this, &GatherSql::tabChosen);
}

GatherSql::~GatherSql()
{
    dropTestConnection();
}

// Call this before setValue(): without a registered connection tryFillTables() returns at once and
// no tables appear. An earlier connection is removed first, since the name can be registered only
// once. The result of open() is not used, because tryFillTables() closes the connection and opens
// it again with the user's entries.
void GatherSql::setDriver(const QString& qtDriver, const QString& caption)
{
    m_driverName->setText(caption);
    dropTestConnection();
    QSqlDatabase db = QSqlDatabase::addDatabase(qtDriver, kTestConnection);
    db.open();
}

// Starting a running timer begins its interval again, so a burst of keystrokes leads to a single
// timeout.
void GatherSql::beginEdit()
{
    m_timer->start();
}

void GatherSql::timedEdit()
{
    if (m_passWord->hasFocus())
        return; // listed when the password field is left
    tryFillTables();
}

// Handles the password field being left while a typing pause is still running: the timer is
// stopped and the tables are listed at once, so that the same edit does not list them twice. The
// event itself is passed on, as the line edit needs it too.
bool GatherSql::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_passWord && event->type() == QEvent::FocusOut && m_timer->isActive()) {
        m_timer->stop();
        tryFillTables();
    }
    return QDialog::eventFilter(watched, event);
}

// Remembers the choice apart from the combo box, which is emptied on every refill.
void GatherSql::tabChosen(const QString& table)
{
    m_chosenTable = table;
}

// Connects with the current entries and lists the tables. The list is emptied and OK disabled
// before anything can fail, so every early return below leaves a state that cannot be confirmed. A
// failed login shows no message; the list just stays disabled.
void GatherSql::tryFillTables()
{
    const QString database = m_dataBase->text();
    QString user = m_userName->text();
    const QString host = m_hostName->text();
    // The false keeps Qt from opening the connection while fetching it. The result is invalid if
    // none is registered.
    QSqlDatabase db = QSqlDatabase::database(kTestConnection, false);
    if (!db.isValid())
        return;
    m_tableNames->clear();
    m_tableNames->setEnabled(false);
    buttonOk->setEnabled(false);
    // The default is used for this connection only; the field and value() keep the empty text.
    if (user.isEmpty())
        user = defaultSqlUser();
    if (database.isEmpty())
        return;
    ++m_refills;
    // Connection settings take effect only when a connection is opened, so an open one has to be
    // closed before they are changed.
    if (db.isOpen())
        db.close();
    db.setDatabaseName(database);
    db.setUserName(user);
    db.setHostName(host);
    db.setPassword(m_passWord->text());
    bool ok = false;
    // A port that is not a whole decimal number becomes 0: "3306" gives 3306, while "" and "33x"
    // both give 0.
    const int port = m_portNumber->text().toInt(&ok, 10);
    db.setPort(ok ? port : 0);
    if (!db.open())
        return;
    const QStringList tables = db.tables(QSql::AllTables);
    m_tableNames->addItems(tables);
    if (!tables.isEmpty()) {
        buttonOk->setEnabled(true);
        m_tableNames->setEnabled(true);
        // Looks for the remembered table by its exact name, including case. If it is missing,
        // findText() returns -1 and the first entry, selected when the empty list was filled,
        // stays current.
        const int chosen = m_tableNames->findText(m_chosenTable, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (chosen >= 0)
            m_tableNames->setCurrentIndex(chosen);
    }
}

// Takes a text written by value(). Empty fields are kept when splitting, so
// "geo,root,localhost,3306,,poi" still gives six fields with an empty password. Any other count
// returns false and leaves the dialog unchanged.
bool GatherSql::setValue(const QString& value)
{
    const QStringList fields = value.split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (fields.size() != 6)
        return false;
    m_dataBase->setText(fields[0]);
    m_userName->setText(fields[1]);
    m_hostName->setText(fields[2]);
    m_portNumber->setText(fields[3]);
    m_passWord->setText(fields[4]);
    // Set before the tables are listed, because tryFillTables() selects this entry.
    m_chosenTable = fields[5];
    // Each setText() that changed a field has started the timer through beginEdit(). It is stopped
    // so that the direct call below is the only listing.
    m_timer->stop();
    tryFillTables();
    return true;
}

// The order of the fields has to match the indices in setValue(): database, user, host, port,
// password, table. The table is empty while none is listed.
QString GatherSql::value() const
{
    return QStringList{m_dataBase->text(), m_userName->text(), m_hostName->text(), m_portNumber->text(),
                       m_passWord->text(), m_tableNames->currentText()}
        .join(QLatin1Char(','));
}

void GatherSql::accepting()
{
    // The six fields are parted by commas and nothing is escaped: a comma would shift them.
    for (const QString& text : {m_dataBase->text(), m_userName->text(), m_hostName->text(), m_portNumber->text(),
                                m_passWord->text(), m_tableNames->currentText()}) {
        if (text.contains(QLatin1Char(','))) {
            // The warning leaves the dialog open with all entries, so the user can correct them.
            QMessageBox::warning(this, windowTitle(), tr("The fields may not contain a comma."));
            return;
        }
    }
    accept();
}

// Extends Qt's file dialog by a table list that follows the highlighted file. The connection is
// registered here under the given driver, and refillTables() opens it anew for each file.
GatherOdbc::GatherOdbc(QWidget* parent, const QString& directory, const QString& filter, const QString& qtDriver)
    : QFileDialog(parent, QString(), directory, filter)
{
    // The table chooser goes into the dialog's own layout, which only Qt's dialog has.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setFileMode(QFileDialog::ExistingFile);
    setViewMode(QFileDialog::Detail);
    dropTestConnection();
    QSqlDatabase db = QSqlDatabase::addDatabase(qtDriver, kTestConnection);
    db.open();
    m_label = new QLabel(tr("Table") + ":", this);
    m_tables = new QComboBox(this);
    m_tables->setEnabled(false);
    m_tables->setMinimumHeight(20);
    m_tables->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Adds the chooser in a new row below the existing ones. The list spans the columns right of
    // the label, at least one and at most three: a grid of 3 columns gives a span of 2, a grid of
    // 1 column still gives 1.
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
        const int row = grid->rowCount();
        grid->addWidget(m_label, row, 0);
        grid->addWidget(m_tables, row, 1, 1, std::min(3, std::max(1, grid->columnCount() - 1)));
    } else if (layout()) {
        layout()->addWidget(m_label);
        layout()->addWidget(m_tables);
    }
    // currentChanged comes when an entry is highlighted, before the dialog is confirmed, so the
    // tables can be chosen while it is still open.
    connect(this, &QFileDialog::currentChanged, this, &GatherOdbc::_fileChosen);
    connect(m_tables, &QComboBox::textActivated, this, &GatherOdbc::_tableChosen);
}

GatherOdbc::~GatherOdbc()
{
    dropTestConnection();
}

// Picks the driver by the file's ending. An empty result means that the file cannot be used, and
// both refillTables() and value() stop on it.
QString GatherOdbc::connectionText(const QString& fileName)
{
    // A ";" would add attributes to the connection text, a "," would shift the stored fields.
    if (fileName.contains(QLatin1Char(';')) || fileName.contains(QLatin1Char(',')))
        return QString();
    if (fileName.endsWith(QLatin1String(".mdb"), Qt::CaseSensitive))
        return QStringLiteral("DRIVER={Microsoft Access Driver (*.mdb)};Dbq=%1;").arg(fileName) + accessLogin();
    if (fileName.endsWith(QLatin1String(".xls"), Qt::CaseSensitive))
        return QStringLiteral("DRIVER={Microsoft Excel Driver (*.xls)};DriverId=790;Dbq=%1;").arg(fileName);
    return QString();
}

// Lists the tables of the open connection in the driver's order. With forShow set, a workbook's
// names lose their quotes and dollar signs, so 'My Sheet$' is shown as My Sheet. No entry is
// dropped or moved, which lets value() use an index from the shown list in the raw one.
QStringList GatherOdbc::tableNames(bool forShow) const
{
    QSqlDatabase db = QSqlDatabase::database(kTestConnection, false);
    const bool workbook = m_currentFile.endsWith(QLatin1String(".xls"), Qt::CaseSensitive);
    // For a workbook, system tables and views are asked for as well; for other files, ordinary
    // tables only.
    QStringList names = db.tables(workbook ? QSql::AllTables : QSql::Tables);
    if (workbook && forShow)
        names.replaceInStrings(QRegularExpression(QStringLiteral("['\\$]")), QString());
    return names;
}

// Follows the same pattern as tryFillTables(): the list is emptied and disabled first, so an
// unusable file or a failed open leaves it that way, and value() then returns an empty text.
void GatherOdbc::refillTables()
{
    QSqlDatabase db = QSqlDatabase::database(kTestConnection, false);
    if (!db.isValid())
        return;
    m_tables->clear();
    m_tables->setEnabled(false);
    const QString text = connectionText(m_currentFile);
    if (text.isEmpty())
        return;
    if (db.isOpen())
        db.close();
    // The whole connection text goes in as the database name, which is how Qt's ODBC driver takes
    // a connection without a named data source.
    db.setDatabaseName(text);
    if (!db.open())
        return;
    const QStringList names = tableNames(true);
    m_tables->addItems(names);
    if (!names.isEmpty()) {
        m_tables->setEnabled(true);
        const int chosen = m_tables->findText(m_chosenTable, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (chosen >= 0)
            m_tables->setCurrentIndex(chosen);
    }
}

void GatherOdbc::_fileChosen(const QString& file)
{
    // Stored first, because refillTables() reads the file from the member, both for the connection
    // text and for the kind of tables.
    m_currentFile = file;
    refillTables();
}

void GatherOdbc::_tableChosen(const QString& table)
{
    m_chosenTable = table;
}

bool GatherOdbc::setValue(const QString& value)
{
    const QStringList fields = value.split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (fields.size() != 6)
        return false;
    const int dbq = fields[0].indexOf(QLatin1String("Dbq="));
    if (dbq >= 0) {
        // Cuts out what stands between "Dbq=" and the next semicolon. In "Dbq=C:/a.mdb;" dbq is 0
        // and end is 12, so 8 characters from position 4 give "C:/a.mdb".
        const int end = fields[0].indexOf(QLatin1Char(';'), dbq + 4);
        if (end >= 0)
            setDirectory(fields[0].mid(dbq + 4, end - dbq - 4));
    }
    m_chosenTable = fields[5];
    refillTables();
    return true;
}

// Returns an empty text unless the file is supported, the connection is registered and the list is
// enabled, which it is only after tables were found.
QString GatherOdbc::value() const
{
    const QString text = connectionText(m_currentFile);
    if (text.isEmpty() || !QSqlDatabase::database(kTestConnection, false).isValid() || !m_tables->isEnabled())
        return QString();
    // The raw names are fetched again, since the combo box holds the shortened ones and a query
    // needs the name as the driver reports it.
    const QStringList names = tableNames(false);
    const int index = m_tables->currentIndex();
    // The five commas leave fields 1 to 4 empty, so the text has the same six fields as that of
    // GatherSql, with the connection text first and the table last.
    return text + ",,,,," + (index >= 0 && index < names.size() ? names[index] : QString());
}

} // namespace digger
