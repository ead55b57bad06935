/*
 * Gives five of the wizard's pages their place in the page order, their availability and their
 * button flags. Each constructor passes its DiggerSorcerer index to SorcererPage. The wizard asks
 * isPageEnabled while it looks for a neighbouring page and calls _resetMainButtons after entering
 * one. The coordinate and icon pages tie their answer to the open data connection.
 */
#include "import/digger_pages.h"

#include "import/digger_sorcerer.h"
#include "import/import_data_connection.h"

namespace digger {

namespace {

// The connection is null until one is opened and again after its release, so it is tested before
// isOpen is called on it.
bool sourceOpen(DiggerSorcerer* wizard) { return wizard->connection() && wizard->connection()->isOpen(); }

} // namespace

PageCoordinate::PageCoordinate(DiggerSorcerer* owner) : SorcererPage(owner, DiggerSorcerer::PageCoordinate) {}

void PageCoordinate::enterPage() {}

void PageCoordinate::leavePage() {}

bool PageCoordinate::isPageEnabled()
{
    // sourceOpen has to stay ahead of coordinateKind, which goes through the same pointer.
    return enabled && sourceOpen(wizard) && wizard->connection()->coordinateKind() != 0;
}

void PageCoordinate::_resetMainButtons() { resetButtons(true, true); }

PageIconStyles::PageIconStyles(DiggerSorcerer* owner) : SorcererPage(owner, DiggerSorcerer::PageIconStyles) {}

void PageIconStyles::enterPage() {}

void PageIconStyles::leavePage() {}

bool PageIconStyles::isPageEnabled() { return enabled && sourceOpen(wizard); }

void PageIconStyles::_resetMainButtons() { resetButtons(true, true); }

PageVisibility::PageVisibility(DiggerSorcerer* owner) : SorcererPage(owner, DiggerSorcerer::PageVisibility) {}

void PageVisibility::enterPage() {}

void PageVisibility::leavePage() {}

void PageVisibility::_resetMainButtons() { resetButtons(true, true); }

PageShowDigest::PageShowDigest(DiggerSorcerer* owner) : SorcererPage(owner, DiggerSorcerer::PageShowDigest) {}

void PageShowDigest::enterPage() {}

void PageShowDigest::leavePage() {}

void PageShowDigest::_resetMainButtons() { resetButtons(false, true); }

PageCreateData::PageCreateData(DiggerSorcerer* owner) : SorcererPage(owner, DiggerSorcerer::PageCreateData) {}

void PageCreateData::enterPage() {}

void PageCreateData::leavePage() {}

void PageCreateData::_resetMainButtons() { resetButtons(false, false); }

} // namespace digger
