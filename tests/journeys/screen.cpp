/*
 * Gives journeys their eyes and hands: it asks the probe for a snapshot of the widget tree over a
 * local socket and acts on the display through xdotool. Matches are predicates over that snapshot;
 * find runs one once, and the waiting methods repeat it with a fresh snapshot until it holds or
 * time runs out. Clicks use the screen coordinates in the snapshot, so a step waits for its widget
 * first. Failures travel as StepFailed, thrown by check. Typing depends on the keyboard map, which
 * is read once and kept.
 */
#include "tests/journeys/screen.h"

#include <iostream>

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QThread>

namespace orbisk::journeys {

namespace {

// Applied to connecting, to sending and to receiving separately, so one look can take longer than
// this in total.
constexpr int kProbeMs = 10000;
// What a person's hand leaves between two actions, and what the program needs to follow them.
constexpr int kSettleMs = 150;

// Anything but an array of four gives a null rectangle.
QRect rectangle(const QJsonValue& value)
{
    const QJsonArray a = value.toArray();
    return a.size() == 4 ? QRect(a.at(0).toInt(), a.at(1).toInt(), a.at(2).toInt(), a.at(3).toInt()) : QRect();
}

QStringList strings(const QJsonValue& value)
{
    QStringList list;
    for (const QJsonValue& item : value.toArray())
        list << item.toString();
    return list;
}

// Keeps "not told" apart from false: a plain push button has no value, an unticked box has false.
std::optional<bool> optionalBool(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isBool() ? std::optional<bool>(value.toBool()) : std::nullopt;
}

// Serves tabs and menu actions alike. A key that one of them does not send falls back to its
// default: tabs have no "separator", actions no "current".
std::vector<Entry> entries(const QJsonValue& value)
{
    std::vector<Entry> list;
    for (const QJsonValue& item : value.toArray()) {
        const QJsonObject o = item.toObject();
        list.push_back({o.value(QLatin1String("text")).toString(), rectangle(o.value(QLatin1String("rect"))),
                        o.value(QLatin1String("enabled")).toBool(true), o.value(QLatin1String("current")).toBool(),
                        o.value(QLatin1String("separator")).toBool(), optionalBool(o, "checked")});
    }
    return list;
}

Widget widget(const QJsonObject& o)
{
    Widget w;
    w.classes = strings(o.value(QLatin1String("classes")));
    w.name = o.value(QLatin1String("name")).toString();
    w.text = o.value(QLatin1String("text")).toString();
    w.title = o.value(QLatin1String("title")).toString();
    w.tooltip = o.value(QLatin1String("tooltip")).toString();
    w.source = o.value(QLatin1String("source")).toString();
    w.rect = rectangle(o.value(QLatin1String("rect")));
    w.enabled = o.value(QLatin1String("enabled")).toBool(true);
    w.focus = o.value(QLatin1String("focus")).toBool();
    w.active = o.value(QLatin1String("active")).toBool();
    // The probe sends "winId" for windows only, so the presence of the key is the sign, whatever
    // its value.
    w.window = o.contains(QLatin1String("winId"));
    w.checked = optionalBool(o, "checked");
    w.winId = o.value(QLatin1String("winId")).toString();
    w.items = strings(o.value(QLatin1String("entries")));
    w.headers = strings(o.value(QLatin1String("headers")));
    w.parent = o.value(QLatin1String("parent")).toInt(-1);
    for (const QJsonValue& item : o.value(QLatin1String("rows")).toArray()) {
        const QJsonObject r = item.toObject();
        // The empty braces stand for the cells, which the loop below fills in.
        Row row{strings(r.value(QLatin1String("texts"))), rectangle(r.value(QLatin1String("rect"))), {},
                r.value(QLatin1String("shown")).toBool(), r.value(QLatin1String("selected")).toBool(),
                r.value(QLatin1String("depth")).toInt()};
        for (const QJsonValue& cell : r.value(QLatin1String("cells")).toArray())
            row.cells.push_back(rectangle(cell));
        w.rows.push_back(row);
    }
    w.tabs = entries(o.value(QLatin1String("tabs")));
    w.entries = entries(o.value(QLatin1String("actions")));
    return w;
}

// Lets a journey write an entry without its decoration: "Save &As…" and "Save As..." both become
// "Save As...".
QString normalEntry(QString text)
{
    text.replace(QChar(0x2026), QStringLiteral("..."));
    text.remove(QLatin1Char('&'));
    return text.trimmed();
}

} // namespace

void check(bool condition, const QString& message)
{
    if (!condition)
        throw StepFailed(message);
}

bool sameEntry(const QString& shown, const QString& wanted)
{
    return normalEntry(shown) == normalEntry(wanted);
}

// The whole cell must equal the text; a part of it is not enough.
bool Row::holds(const QString& text) const
{
    return std::any_of(texts.begin(), texts.end(), [&](const QString& t) { return t == text; });
}

std::optional<Row> Widget::row(const QString& text) const
{
    for (const Row& r : rows)
        if (r.holds(text))
            return r;
    return std::nullopt;
}

std::optional<Entry> Widget::tab(const QString& text) const
{
    for (const Entry& e : tabs)
        if (sameEntry(e.text, text))
            return e;
    return std::nullopt;
}

std::optional<Entry> Widget::entry(const QString& text) const
{
    // Separators are passed over so that their text cannot be taken for an entry.
    for (const Entry& e : entries)
        if (!e.separator && sameEntry(e.text, text))
            return e;
    return std::nullopt;
}

Match named(const QString& objectName)
{
    // The name is captured by value because the Match may outlive the argument, as do the texts in
    // the matches below.
    return [objectName](const Widget& w) { return w.name == objectName; };
}

Match showing(const QString& text)
{
    return [text](const Widget& w) {
        // The text is compared as a menu entry, without regard to ampersands or the form of the
        // ellipsis; title and tooltip must agree exactly.
        return sameEntry(w.text, text) || (!w.title.isEmpty() && w.title == text) || w.tooltip == text;
    };
}

Match ofClass(const QString& className)
{
    return [className](const Widget& w) { return w.is(className); };
}

Match inWindow(const QString& title)
{
    // Part of the title is enough, which helps with titles that also carry a document or a
    // position.
    return [title](const Widget& w) { return w.windowTitle.contains(title); };
}

Match operator&&(Match a, Match b)
{
    return [a, b](const Widget& w) { return a(w) && b(w); };
}

Screen::Screen(const test::VirtualDisplay& display, QString probePath)
    : m_display(display), m_probePath(std::move(probePath))
{
}

// Each call opens a new connection and gets a new snapshot; widgets returned earlier do not follow
// the program.
std::vector<Widget> Screen::widgets() const
{
    QLocalSocket socket;
    socket.connectToServer(m_probePath);
    // A program that is still starting has no socket yet. The empty list lets the waiting methods
    // try again instead of failing.
    if (!socket.waitForConnected(kProbeMs))
        return {};
    socket.write("tree\n");
    socket.waitForBytesWritten(kProbeMs);
    QByteArray answer;
    QElapsedTimer clock;
    clock.start();
    // The probe closes the connection after its answer, so the end of the connection is the end of
    // the JSON. The short waits let the loop check its clock about every 200 ms.
    while (socket.state() == QLocalSocket::ConnectedState && clock.elapsed() < kProbeMs) {
        socket.waitForReadyRead(200);
        answer += socket.readAll();
    }
    // Takes the bytes that arrived together with the disconnection. An answer cut off by the time
    // limit does not parse and gives an empty list.
    answer += socket.readAll();
    const QJsonArray nodes = QJsonDocument::fromJson(answer).object().value(QLatin1String("nodes")).toArray();
    std::vector<Widget> list;
    list.reserve(std::size_t(nodes.size()));
    for (const QJsonValue& node : nodes)
        list.push_back(widget(node.toObject()));
    // Each widget learns the title of its window: the top of its chain of parents.
    for (Widget& w : list) {
        // Climbs until a node has no parent. For a button in a panel in a window, with parents 1,
        // 0 and -1, top goes from 1 to 0 and the button gets the title of node 0. A window has
        // parent -1 and uses its own title.
        int top = w.parent;
        while (top >= 0 && list.at(std::size_t(top)).parent >= 0)
            top = list.at(std::size_t(top)).parent;
        w.windowTitle = top >= 0 ? list.at(std::size_t(top)).title : w.title;
    }
    return list;
}

// The snapshot is in depth-first order, so with several matches a container comes before what it
// contains.
std::optional<Widget> Screen::find(const Match& match) const
{
    for (Widget& w : widgets())
        if (match(w))
            return std::move(w);
    return std::nullopt;
}

std::vector<Widget> Screen::findAll(const Match& match) const
{
    std::vector<Widget> found;
    for (Widget& w : widgets())
        if (match(w))
            found.push_back(std::move(w));
    return found;
}

bool Screen::waitUntil(const std::function<bool()>& condition, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so it runs at least once even with no time given.
    // A slow condition can overrun the limit, since it is not interrupted.
    while (true) {
        if (condition())
            return true;
        if (clock.elapsed() > milliseconds)
            return false;
        QThread::msleep(100);
    }
}

Widget Screen::waitFor(const Match& match, const QString& what, int milliseconds) const
{
    std::optional<Widget> found;
    // The widget is kept from the look that succeeded; a second look could find it moved or gone.
    waitUntil([&] { return bool(found = find(match)); }, milliseconds);
    check(bool(found), QStringLiteral("%1 does not show").arg(what));
    return *found;
}

void Screen::waitForNone(const Match& match, const QString& what, int milliseconds) const
{
    check(waitUntil([&] { return !find(match); }, milliseconds), QStringLiteral("%1 still shows").arg(what));
}

void Screen::moveMouse(QPoint to) const
{
    m_display.xdotool({QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y())});
}

void Screen::click(QPoint at, int button, int count) const
{
    moveMouse(at);
    // Gives the program time to see the pointer arrive, so that hover effects come before the
    // press.
    QThread::msleep(50);
    m_display.xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(count),
                       QStringLiteral("--delay"), QStringLiteral("80"), QString::number(button)});
    QThread::msleep(kSettleMs);
}

void Screen::drag(QPoint from, QPoint to, int button) const
{
    moveMouse(from);
    QThread::msleep(50);
    m_display.xdotool({QStringLiteral("mousedown"), QString::number(button)});
    constexpr int kSteps = 8;
    // The way is cut into steps so that the program sees movement with the button down, as a real
    // drag gives it; a single jump could pass for a click. From (0,0) to (80,40) the first stop is
    // (10,5), and the eighth is exactly the target.
    for (int i = 1; i <= kSteps; ++i) {
        QThread::msleep(30);
        moveMouse(from + (to - from) * i / kSteps);
    }
    QThread::msleep(50);
    m_display.xdotool({QStringLiteral("mouseup"), QString::number(button)});
    QThread::msleep(kSettleMs);
}

void Screen::wheel(QPoint at, int clicks, bool up) const
{
    moveMouse(at);
    QThread::msleep(50);
    // X11 reports the wheel as mouse buttons: 4 turns up, 5 turns down, one click per notch.
    m_display.xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(clicks),
                       QStringLiteral("--delay"), QStringLiteral("120"), up ? QStringLiteral("4") : QStringLiteral("5")});
    QThread::msleep(kSettleMs);
}

// Types without reading the result back; where a line editor has the focus, typeInField also
// verifies it.
void Screen::type(const QString& text) const
{
    typeOnce(text);
}

namespace {

// Retypes that a whole journey may need: a program that loses letters runs out of them.
constexpr int kRetypesPerJourney = 3;

// The layouts of the journeys' keyboard, the one in use first: ASCII on the US layout, Cyrillic
// on the Russian one, the Polish letters at AltGr on the Polish one, and the accented letters of
// Western Europe at AltGr on the US international one (its plain keys are the US ones). xdotool
// types a letter of the others on its key with that layout locked for the key press: the letter
// rides on the key event and the map never changes.
const QStringList kLayouts{QStringLiteral("us"), QStringLiteral("ru"), QStringLiteral("pl"), QStringLiteral("us(altgr-intl)")};

// Where the piece of the text from `start` ends: a run of letters with keys, or one letter without.
qsizetype pieceEnd(const Keyboard& keys, const QString& text, qsizetype start)
{
    // Starting one past the beginning means that a piece holds at least one letter, so callers
    // that continue from its end do advance. If X has no key, "abXc" splits into "ab", "X" and
    // "c".
    qsizetype end = start + 1;
    if (keys.hasKey(text.at(start)))
        while (end < text.size() && keys.hasKey(text.at(end)))
            ++end;
    return end;
}

} // namespace

void Screen::setUpKeyboard() const
{
    // The layouts must be set before the map is read, or the cached keyboard would describe the
    // old ones and letters would be judged keyless wrongly.
    m_display.keyboardLayouts(kLayouts);
    m_keyboard = std::make_shared<const Keyboard>(m_display.keymap());
    const QStringList layouts = m_keyboard->layouts();
    std::cout << "[ keyboard ] " << layouts.join(QStringLiteral(", ")).toStdString() << std::endl;
    if (layouts.size() < kLayouts.size())
        std::cout << "[ note ] the keyboard took " << layouts.size() << " of the layouts " << kLayouts.join(QStringLiteral(", ")).toStdString()
                  << ": letters of the others are typed through a spare key" << std::endl;
}

const Keyboard& Screen::keyboard() const
{
    // A journey that did not set up the keyboard gets the map as it stands at its first use. The
    // map is not read again afterwards, so a later change of layouts has to go through
    // setUpKeyboard.
    if (!m_keyboard)
        m_keyboard = std::make_shared<const Keyboard>(m_display.keymap());
    return *m_keyboard;
}

// Types the text, then compares the focused editor with it. On a difference it goes back to the
// part that is right and types the rest piece by piece, checking after each. The editor must be
// empty or wholly selected beforehand, since its entire text is compared.
void Screen::typeInField(const QString& text) const
{
    const Match editing = [](const Widget& w) { return w.focus && w.is(QStringLiteral("QLineEdit")); };
    const auto fieldText = [&]() -> std::optional<QString> {
        const std::optional<Widget> field = find(editing);
        return field ? std::optional<QString>(field->text) : std::nullopt;
    };
    const auto reads = [&](const std::optional<QString>& now, const QString& wanted) {
        return QStringLiteral("the field reads \"%1\" instead of \"%2\"").arg(now.value_or(QString()), wanted);
    };
    typeOnce(text);
    // A busy program takes its time over a run of keys.
    std::optional<QString> now;
    // The reading is stored as it is compared, so after a timeout "now" holds the last thing the
    // field showed.
    if (waitUntil([&] { return (now = fieldText()) == text; }))
        return;
    check(bool(now), QStringLiteral("no line editor has the keyboard after typing \"%1\"").arg(text));
    // Letters without a key of their own are mapped onto a spare key for the moment, and a busy
    // program can read that key after the map is undone and lose the letter: only such a letter is
    // typed again, as a person who sees it missing would. A letter that has a key and did not come
    // out is a fault of the program.
    qsizetype same = 0;
    // Finds how much of the start is right. With "abXcd" wanted, X keyless and "abcd" in the
    // field, same becomes 2 and points at X, so typing again is allowed. If the missing letter had
    // a key, or the field held the whole text and more, the check below fails.
    while (same < now->size() && same < text.size() && now->at(same) == text.at(same))
        ++same;
    const Keyboard& keys = keyboard();
    check(same < text.size() && !keys.hasKey(text.at(same)),
          QStringLiteral("%1: the program lost a typed letter").arg(reads(now, text)));
    // Deletes from the end back to the right part: in the example two presses turn "abcd" into
    // "ab". This counts on the cursor standing at the end, where typing left it.
    for (qsizetype extra = now->size() - same; extra > 0; --extra)
        key(QStringLiteral("BackSpace"));
    QString done = text.left(same);
    check(waitUntil([&] { return (now = fieldText()) == done; }), reads(now, done));
    for (qsizetype start = same; start < text.size();) {
        const qsizetype end = pieceEnd(keys, text, start);
        const QString piece = text.mid(start, end - start);
        const QString wanted = done + piece;
        for (bool first = true;; first = false) {
            // A keyless letter counts as a retype even in its first round, because it was typed
            // once before this loop. A run with keys does not: it is only put back after the
            // deletion above.
            if (!first || !keys.hasKey(piece.front())) {
                ++m_retypes;
                std::cout << "[ note ] typed again: \"" << piece.toStdString() << "\" (" << m_retypes << " of "
                          << kRetypesPerJourney << " retypes the journey may need)" << std::endl;
                // m_retypes belongs to the Screen and is not reset between fields, so the
                // allowance is shared by its typing as a whole.
                check(m_retypes <= kRetypesPerJourney,
                      QStringLiteral("%1 letters without a key had to be typed again: the program loses typed letters")
                          .arg(m_retypes));
            }
            typeOnce(piece);
            // A letter that came out at all does so at once; a run of keys takes its time.
            const bool shown = waitUntil([&] { return (now = fieldText()) == wanted; }, keys.hasKey(piece.front()) ? 20000 : 3000);
            if (shown)
                break;
            // Another round is allowed only for a keyless letter, and only while the text before
            // it is intact; a run with keys that fails ends the step at once.
            check(now && now->startsWith(done) && !keys.hasKey(piece.front()),
                  QStringLiteral("%1: the program lost a typed letter").arg(reads(now, wanted)));
            // Clears whatever the failed round left behind, so that the next one starts from
            // "done" again.
            for (qsizetype extra = now->size() - done.size(); extra > 0; --extra)
                key(QStringLiteral("BackSpace"));
        }
        done = wanted;
        start = end;
    }
}

void Screen::typeOnce(const QString& text) const
{
    const Keyboard& keys = keyboard();
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype end = pieceEnd(keys, text, start);
        const QString run = text.mid(start, end - start);
        // Runs of letters with keys go out in one call, with 40 ms between letters; a keyless
        // letter gets a call of its own.
        m_display.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), run});
        if (!keys.hasKey(run.front())) {
            // xdotool maps the letter onto a spare key for the moment: time for the new map to
            // reach the program before the next letter.
            std::cout << "[ note ] no key holds \"" << run.toStdString() << "\": typed through a spare key" << std::endl;
            QThread::msleep(400);
        }
        start = end;
    }
    QThread::msleep(kSettleMs);
}

void Screen::key(const QString& keys) const
{
    m_display.xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60"), keys});
    QThread::msleep(kSettleMs);
}

// The tab is sought inside the match, so a window with several tab bars gets the one that has it.
void Screen::clickTab(const QString& text) const
{
    const Widget bar = waitFor([&](const Widget& w) { return w.is(QStringLiteral("QTabBar")) && w.tab(text); },
                               QStringLiteral("the tab \"%1\"").arg(text));
    click(bar.tab(text)->rect.center());
}

void Screen::choose(const QStringList& path) const
{
    for (const QString& text : path) {
        // Submenus are windows of their own, so each name is sought in whichever open menu holds
        // it. Waiting at every level gives a submenu time to open after the click on its parent.
        const Widget menu = waitFor(
            [&](const Widget& w) { return w.is(QStringLiteral("QMenu")) && w.window && w.entry(text); },
            QStringLiteral("the menu entry \"%1\"").arg(text));
        const Entry entry = *menu.entry(text);
        // A disabled entry fails here at once, as clicking it would do nothing and the next wait
        // would blame the wrong entry.
        check(entry.enabled, QStringLiteral("the menu entry \"%1\" is disabled").arg(text));
        click(entry.rect.center());
    }
}

void Screen::menu(const QStringList& path) const
{
    check(!path.isEmpty(), QStringLiteral("no menu named"));
    const Widget bar = waitFor([&](const Widget& w) { return w.is(QStringLiteral("QMenuBar")) && w.entry(path.first()); },
                               QStringLiteral("the menu \"%1\"").arg(path.first()));
    click(bar.entry(path.first())->rect.center());
    // With a single name the rest is empty and the menu is simply left open.
    choose(path.mid(1));
}

void Screen::contextMenu(QPoint at, const QStringList& path) const
{
    click(at, 3);
    choose(path);
}

void Screen::press(const QString& buttonText, const QString& windowTitle) const
{
    // Being enabled is part of the match, so the wait covers a button that becomes available only
    // later. An empty window title accepts a button in whatever window.
    const Match button = [&](const Widget& w) {
        return w.is(QStringLiteral("QAbstractButton")) && sameEntry(w.text, buttonText) && w.enabled &&
               (windowTitle.isEmpty() || w.windowTitle.contains(windowTitle));
    };
    click(waitFor(button, QStringLiteral("the button \"%1\"").arg(buttonText)));
}

void Screen::chooseFile(const QString& path) const
{
    const Widget dialog = waitFor([](const Widget& w) { return w.window && w.is(QStringLiteral("QFileDialog")); },
                                  QStringLiteral("the file dialog"));
    const Widget field = waitFor(named(QStringLiteral("fileNameEdit")),
                                 QStringLiteral("the file dialog's file name"));
    if (!field.focus)
        click(field);
    // The dialog may propose a name; selecting it first makes the path replace it.
    key(QStringLiteral("ctrl+a"));
    type(path);
    key(QStringLiteral("Return"));
    // The dialog is recognised by its window id, so another file dialog opened right afterwards is
    // not taken for this one.
    const Match open = [&](const Widget& w) { return w.window && w.winId == dialog.winId; };
    // The name's completion list takes a Return that comes while it shows, and it fills from the
    // disk, late on a busy machine: the dialog stays with the name typed, and a person presses
    // Return again.
    for (int attempt = 0; attempt < 2 && !waitUntil([&] { return !find(open); }, 10000); ++attempt) {
        // Return is pressed again only if the path is still in the field. At most two further
        // presses follow, each after 10 s without the dialog closing, and the last wait decides.
        const std::optional<Widget> name = find(named(QStringLiteral("fileNameEdit")));
        check(name && name->text == path, QStringLiteral("the file dialog's file name reads \"%1\"").arg(name ? name->text : QString()));
        std::cout << "[ note ] the file dialog stayed after Return: pressed again" << std::endl;
        key(QStringLiteral("Return"));
    }
    waitForNone(open, QStringLiteral("the file dialog"));
}

} // namespace orbisk::journeys
