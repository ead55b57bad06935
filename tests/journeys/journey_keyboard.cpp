// The keyboard the journeys type on: every letter they type, in any script, has a key on one of
// its layouts, and typed into a field it comes out on the first try, with no letter typed again.

#include "tests/journeys/journey.h"
#include "tests/journeys/panels.h"

#include <gtest/gtest.h>

using namespace orbisk::journeys;

TEST(Journey, Keyboard)
{
    Journey journey(QStringLiteral("keyboard"));
    Screen& screen = journey.screen();
    travel(journey, [&] {
        journey.step(QStringLiteral("start the program on the sample atlas"), [&] { journey.start(); });
        journey.step(QStringLiteral("the names the journeys search for, in each script, typed into the search panel's name field"), [&] {
            screen.clickTab(QStringLiteral("Search"));
            // Western European, Polish and Russian letters, and the ASCII between them.
            for (const QString& text : {QStringLiteral("Caf\u00E9"), QStringLiteral("Z\u00FCrich S\u00FCd"), QStringLiteral("Krak\u00F3w Quay"),
                                        QStringLiteral("Wa\u0142\u0119sa"), QStringLiteral("Gda\u0144sk"), QStringLiteral("\u041F\u043E\u043B\u0435_\u0410"),
                                        QStringLiteral("\u0417\u043D\u0430\u0447\u0435\u043D\u0438\u0435 \u0410")}) {
                for (const QChar letter : text)
                    check(screen.keyboard().hasKey(letter), QStringLiteral("\"%1\" of \"%2\" has no key on the keyboard's layouts (%3)")
                                                                .arg(letter).arg(text, screen.keyboard().layouts().join(QStringLiteral(", "))));
                typeSearchName(journey, text);
            }
            check(screen.retypes() == 0, QStringLiteral("%1 letters were typed again").arg(screen.retypes()));
            screen.key(QStringLiteral("Escape"));
        });
        journey.step(QStringLiteral("quit"), [&] { journey.quit(); });
    });
}
