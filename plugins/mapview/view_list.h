#pragma once

// The map windows of one map view in the order they were made, and which of them is active (the
// one the subsystem's slots act on). The list does not own the windows: they close themselves
// and leave it.

#include "plugins/mapview/chartpane_export.h"

#include <vector>

class QWidget;
class ViewCoreQt;

class CHARTPANE_EXPORT ViewList {
public:
    struct OneView {
        ViewCoreQt* view = nullptr;
        int active = 0;
    };

    ViewList() = default;
    ViewList(const ViewList&) = delete;
    ViewList& operator=(const ViewList&) = delete;
    virtual ~ViewList();

    // Appends the window and makes it the active one.
    void push(ViewCoreQt* view);
    // Takes the window out; the first remaining one becomes active, or none is.
    void remove(const ViewCoreQt* view);
    // Marks the window active; a window not in the list leaves none active.
    void activate(const QWidget* view);
    bool isEmpty() const { return m_views.empty(); }
    bool contains(const QWidget* view) const;

    // The active window, null when there is none.
    ViewCoreQt* current() const { return m_pCurrent; }
    int count() const { return static_cast<int>(m_views.size()); }
    ViewCoreQt* at(int i) const { return m_views[static_cast<std::size_t>(i)].view; }
    bool isActive(int i) const { return m_views[static_cast<std::size_t>(i)].active != 0; }
    // A copy of the windows, for walks during which a window may leave the list.
    std::vector<ViewCoreQt*> views() const;

private:
    std::vector<OneView> m_views;
    ViewCoreQt* m_pCurrent = nullptr;
};
