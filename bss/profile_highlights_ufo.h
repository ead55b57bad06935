#pragma once

// The highlights profile of an open map: the user-object model's highlights profile joined with
// a QObject, so that a finished highlight, a change of its visibility and its deletion are
// announced as signals. Also offers the operations by highlight id that other parts need.

#include "common/rovenna_export.h"
#include "kanagom/highlights_profile.h"

#include <QObject>
#include <QString>

namespace bss {

class ROVENNA_EXPORT ProfileHighlightsUFO : public QObject, public HighlightsProfile {
    Q_OBJECT

public:
    explicit ProfileHighlightsUFO(kanagom::tube* base);
    // Erases every highlight of this profile first.
    ~ProfileHighlightsUFO() override;

    // Ends the highlight and announces it when it is still in the store.
    void highlightEnd(unsigned int id) override;
    // Shows or hides the stored highlight and announces the new visibility.
    void show(unsigned int id, bool visible);
    // True when exactly one stored object was erased.
    bool erase(unsigned int id) const;
    void deleteAllUserObjects() const;

signals:
    void newHighlight(QString highlightGroupName, QString highlightSubgroupName);
    void highlightVisibilityChanged(QString highlightGroupName, QString highlightSubgroupName, bool bVisible);
    void highlightDeleted(QString highlightGroupName, QString highlightSubgroupName);
    void highlightDeleted(uint highlightID);

protected:
    bool actionDestroy(kanagom::usrObject& object) override;
};

} // namespace bss
