#pragma once

// The keys of the virtual display's keyboard as the program reads them: for each letter, the key
// that types it, on which of the keyboard's layouts and at which level (1 plain, 2 with Shift, 3
// with AltGr, 4 with both). xdotool types a letter that has a key by that key, with the layout
// locked for the key press and the level's modifiers held; a letter without one it maps onto a
// spare key for the moment, which a busy program may read after the map is undone.

#include <QString>
#include <QStringList>

#include <optional>
#include <unordered_map>

namespace orbisk::journeys {

struct Key {
    // The layout's name and its place among the keyboard's layouts (1 the one in use).
    QString layout;
    unsigned group = 1;
    unsigned keycode = 0;
    unsigned level = 1;
};

class Keyboard {
public:
    // The keyboard of the map in xkbcomp's text form (test::VirtualDisplay::keymap); an empty
    // or unreadable map has no keys.
    explicit Keyboard(const QString& keymap);

    // The key of the letter: the first layout and the lowest level that hold it.
    std::optional<Key> key(char32_t letter) const;
    bool hasKey(QChar letter) const { return !letter.isSurrogate() && key(letter.unicode()).has_value(); }
    // The layouts' names, the one in use first.
    const QStringList& layouts() const { return m_layouts; }

private:
    std::unordered_map<char32_t, Key> m_keys;
    QStringList m_layouts;
};

} // namespace orbisk::journeys
