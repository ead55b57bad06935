#pragma once

// The program's screen as a journey sees and touches it: the widgets the journey probe reports
// (class, object name, text, place), found by name or text, and the keyboard and mouse of the
// virtual display driven through xdotool. Nothing here calls into the program.

#include "tests/journeys/keyboard.h"
#include "tests/main/virtual_display.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace orbisk::journeys {

// A check of a step that does not hold; the journey names the step and keeps the screen.
class StepFailed : public std::runtime_error {
public:
    explicit StepFailed(const QString& what) : std::runtime_error(what.toStdString()) {}
};

// Throws StepFailed with the message unless the condition holds.
void check(bool condition, const QString& message);

// One row of an item view (a list, a table, a tree) as it is shown.
struct Row {
    QStringList texts;
    QRect rect;
    std::vector<QRect> cells;
    bool shown = false;
    bool selected = false;
    int depth = 0;
    QString text(int column) const { return column < texts.size() ? texts.at(column) : QString(); }
    bool holds(const QString& text) const;
};

// A tab of a tab bar, an entry of a menu or menu bar.
struct Entry {
    QString text;
    QRect rect;
    bool enabled = true;
    bool current = false;
    bool separator = false;
    std::optional<bool> checked;
};

struct Widget {
    QStringList classes;
    QString name;
    QString text;
    QString title;
    QString tooltip;
    QString windowTitle;  // the title of the window it is in
    QString source;       // the page a text browser shows
    QRect rect;
    bool enabled = true;
    bool focus = false;
    bool active = false;  // a window that has the keyboard
    bool window = false;
    std::optional<bool> checked;
    QString winId;
    QStringList items;  // a combo box's entries
    QStringList headers;
    std::vector<Row> rows;
    std::vector<Entry> tabs;
    std::vector<Entry> entries;  // a menu's or a menu bar's
    int parent = -1;

    bool is(const QString& className) const { return classes.contains(className); }
    QPoint centre() const { return rect.center(); }
    // The first row that holds the text in one of its columns.
    std::optional<Row> row(const QString& text) const;
    std::optional<Entry> tab(const QString& text) const;
    std::optional<Entry> entry(const QString& text) const;
};

using Match = std::function<bool(const Widget&)>;
Match named(const QString& objectName);
// Its text, title or tooltip is the text.
Match showing(const QString& text);
Match ofClass(const QString& className);
// In a window whose title holds the text.
Match inWindow(const QString& title);
Match operator&&(Match a, Match b);

class Screen {
public:
    Screen(const test::VirtualDisplay& display, QString probePath);

    // What the program shows now; empty while the program does not answer.
    std::vector<Widget> widgets() const;
    std::optional<Widget> find(const Match& match) const;
    std::vector<Widget> findAll(const Match& match) const;
    // Waits until a widget matches; throws StepFailed naming `what` when none comes.
    Widget waitFor(const Match& match, const QString& what, int milliseconds = 20000) const;
    // Waits until no widget matches.
    void waitForNone(const Match& match, const QString& what, int milliseconds = 20000) const;
    // Waits until the condition holds, polling; false at the end of the time.
    static bool waitUntil(const std::function<bool()>& condition, int milliseconds = 20000);

    // The mouse of the display.
    void click(QPoint at, int button = 1, int count = 1) const;
    void click(const Widget& widget, int button = 1, int count = 1) const { click(widget.centre(), button, count); }
    void drag(QPoint from, QPoint to, int button = 1) const;
    // Turns the wheel at the point: clicks away from the user (up) or towards (down).
    void wheel(QPoint at, int clicks, bool up) const;
    void moveMouse(QPoint to) const;

    // The keyboard: text as typed, and keys by their X names ("Return", "ctrl+a", "F1").
    void type(const QString& text) const;
    // Types into the line editor that has the focus (after selecting its text) and waits until it
    // reads the text. Only a letter without a key on the keyboard's layouts, which xdotool types
    // through a spare key and a busy program may lose, is typed again, and at most three times in
    // a journey; any other letter lost fails the step.
    void typeInField(const QString& text) const;
    void key(const QString& keys) const;
    // Gives the display's keyboard the layouts that hold the letters the journeys type (Latin,
    // Cyrillic, Polish, Western European), the US one in use: done before the program starts,
    // the map never changes under it.
    void setUpKeyboard() const;
    // The display's keyboard as the program reads it.
    const Keyboard& keyboard() const;
    // Letters typed again by typeInField so far.
    int retypes() const { return m_retypes; }

    // Clicks the tab of that text on whatever tab bar shows it.
    void clickTab(const QString& text) const;
    // Opens the menu bar's menu and chooses the entries in turn ("File", "Import data...").
    void menu(const QStringList& path) const;
    // Right-clicks at the point and chooses the entries of the context menu in turn.
    void contextMenu(QPoint at, const QStringList& path) const;
    // Chooses the entries in turn from the menu that is open.
    void choose(const QStringList& path) const;
    // Clicks a button of the window in front (a dialog, a box) by its text.
    void press(const QString& buttonText, const QString& windowTitle = QString()) const;
    // Answers the file dialog that shows with the path, typed into its file name and Return.
    void chooseFile(const QString& path) const;

    QImage grab() const { return m_display.grab(); }
    const test::VirtualDisplay& display() const { return m_display; }

private:
    const test::VirtualDisplay& m_display;
    QString m_probePath;
    // Letters typed again by typeInField over the journey.
    mutable int m_retypes = 0;
    mutable std::shared_ptr<const Keyboard> m_keyboard;

    void typeOnce(const QString& text) const;
};

// Entry texts compare without the ellipsis's form: "Import data..." matches "Import data…".
bool sameEntry(const QString& shown, const QString& wanted);

} // namespace orbisk::journeys
