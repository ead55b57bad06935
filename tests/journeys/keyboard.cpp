#include "tests/journeys/keyboard.h"

#include <xkbcommon/xkbcommon.h>

#include <memory>

namespace orbisk::journeys {

namespace {

// The levels that Shift and AltGr reach; a letter only on a higher one counts as without a key.
constexpr xkb_level_index_t kLevels = 4;

} // namespace

Keyboard::Keyboard(const QString& keymap)
{
    const std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(
        xkb_context_new(xkb_context_flags(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES)), &xkb_context_unref);
    if (!context)
        return;
    // The server's map names keys that this library does not know; they are no letters.
    xkb_context_set_log_level(context.get(), XKB_LOG_LEVEL_CRITICAL);
    const QByteArray text = keymap.toUtf8();
    const std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> map(
        text.isEmpty() ? nullptr
                       : xkb_keymap_new_from_string(context.get(), text.constData(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                    XKB_KEYMAP_COMPILE_NO_FLAGS),
        &xkb_keymap_unref);
    if (!map)
        return;
    for (xkb_layout_index_t layout = 0; layout < xkb_keymap_num_layouts(map.get()); ++layout) {
        const char* name = xkb_keymap_layout_get_name(map.get(), layout);
        m_layouts << (name ? QString::fromUtf8(name) : QString::number(layout + 1));
    }
    for (xkb_keycode_t code = xkb_keymap_min_keycode(map.get()); code <= xkb_keymap_max_keycode(map.get()); ++code)
        for (xkb_layout_index_t layout = 0; layout < xkb_keymap_num_layouts_for_key(map.get(), code); ++layout)
            for (xkb_level_index_t level = 0; level < std::min(kLevels, xkb_keymap_num_levels_for_key(map.get(), code, layout)); ++level) {
                const xkb_keysym_t* symbols = nullptr;
                const int count = xkb_keymap_key_get_syms_by_level(map.get(), code, layout, level, &symbols);
                for (int i = 0; i < count; ++i) {
                    const char32_t letter = xkb_keysym_to_utf32(symbols[i]);
                    if (letter == 0)
                        continue;
                    // The layout in use before the others, a plain key before Shift and AltGr.
                    const Key key{m_layouts.value(int(layout)), layout + 1, code, level + 1};
                    const auto [at, added] = m_keys.try_emplace(letter, key);
                    if (!added && std::pair(key.group, key.level) < std::pair(at->second.group, at->second.level))
                        at->second = key;
                }
            }
}

std::optional<Key> Keyboard::key(char32_t letter) const
{
    const auto it = m_keys.find(letter);
    return it == m_keys.end() ? std::nullopt : std::optional<Key>(it->second);
}

} // namespace orbisk::journeys
