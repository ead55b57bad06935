/*
 * Keeps each window's active flag and the cached current pointer in step: activate rewrites both
 * in one walk, and push and remove go through it.
 */
#include "plugins/mapview/view_list.h"

#include "plugins/mapview/view_core_qt.h"

#include <algorithm>

ViewList::~ViewList() = default;

void ViewList::push(ViewCoreQt* view)
{
    m_views.push_back(OneView{view, 0});
    activate(view);
}

void ViewList::remove(const ViewCoreQt* view)
{
    const auto it = std::find_if(m_views.begin(), m_views.end(), [view](const OneView& v) { return v.view == view; });
    if (it == m_views.end())
        return;
    m_views.erase(it);
    // Removing an inactive window also moves the mark: with A, B and C listed and C active, taking
    // out B makes A active. An unknown window has returned above and changes nothing.
    if (m_views.empty())
        m_pCurrent = nullptr;
    else
        activate(m_views.front().view);
}

void ViewList::activate(const QWidget* view)
{
    m_pCurrent = nullptr;
    for (OneView& v : m_views) {
        v.active = v.view == view ? 1 : 0;
        if (v.active)
            m_pCurrent = v.view;
    }
}

bool ViewList::contains(const QWidget* view) const
{
    return std::any_of(m_views.begin(), m_views.end(), [view](const OneView& v) { return v.view == view; });
}

std::vector<ViewCoreQt*> ViewList::views() const
{
    // The copy holds plain pointers, so a walk must allow for a window closed on the way.
    std::vector<ViewCoreQt*> out;
    out.reserve(m_views.size());
    for (const OneView& v : m_views)
        out.push_back(v.view);
    return out;
}
