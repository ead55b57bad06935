#pragma once

// The wizard's pages after the data source: the coordinates, the icons, the columns, the summary
// and the run.

#include "import/sorcerer_page.h"

namespace digger {

// Page 2: the coordinate system and the columns that place each record.
class PageCoordinate : public SorcererPage {
    Q_OBJECT

public:
    explicit PageCoordinate(DiggerSorcerer* wizard);

    void enterPage() override;
    void leavePage() override;
    // Only for an open source whose positions come from columns or need a coordinate system.
    bool isPageEnabled() override;

public slots:
    void _resetMainButtons() override;
};

// Page 3: one icon for all records, or icons by value.
class PageIconStyles : public SorcererPage {
    Q_OBJECT

public:
    explicit PageIconStyles(DiggerSorcerer* wizard);

    void enterPage() override;
    void leavePage() override;
    bool isPageEnabled() override;

public slots:
    void _resetMainButtons() override;
};

// Page 4: the kind of data and the columns kept and shown.
class PageVisibility : public SorcererPage {
    Q_OBJECT

public:
    explicit PageVisibility(DiggerSorcerer* wizard);

    void enterPage() override;
    void leavePage() override;

public slots:
    void _resetMainButtons() override;
};

// Page 5: a read-only summary of the import.
class PageShowDigest : public SorcererPage {
    Q_OBJECT

public:
    explicit PageShowDigest(DiggerSorcerer* wizard);

    void enterPage() override;
    void leavePage() override;

public slots:
    void _resetMainButtons() override;
};

// Page 6: runs the import and reports it.
class PageCreateData : public SorcererPage {
    Q_OBJECT

public:
    explicit PageCreateData(DiggerSorcerer* wizard);

    void enterPage() override;
    void leavePage() override;

public slots:
    void _resetMainButtons() override;
};

} // namespace digger
