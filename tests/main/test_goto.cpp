// The go-to dialog: the coordinate systems that can express the map's centre, fields built from a
// system's input format, typed values turned into a map point and a coordinate text, bad input
// refused with its reason, and the system used last offered first.

#include "main/tavila_goto_dlg.h"
#include "tests/main/frame_fixture.h"

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace orbisk::test;
using tavila::TavilaGotoDlg;

namespace {

// Drives the go-to dialog directly, without an event loop, against a settings document that
// FrameFixture holds. A test picks a system by its caption with projectionSelected, types into the
// edits that editEntries reports, calls accept, then reads the result, the point and the message
// boxes gathered in the shared list s_boxes. Points are whole thousandths of a second of arc and
// kMs is how many make a degree, so 51.5007 degrees is 185402520, well inside an int.
constexpr double kMs = 3600000.0;
const QString kNationalGrid = QStringLiteral("Great Britain - National Grid");

// Westminster, in thousandths of a second of arc.
const Point32bit kLondon(static_cast<int>(-0.1246 * kMs), static_cast<int>(51.5007 * kMs));

// The flag beside each widget tells an edit from a label, and the unchecked cast relies on it.
// Edits come in format order, so index 0 is the first value of the system. The tests ask again
// after each change of system instead of keeping the pointers.
QList<QLineEdit*> fields(const TavilaGotoDlg& dialog)
{
    QList<QLineEdit*> edits;
    for (const auto& [widget, takesValue] : dialog.editEntries())
        if (takesValue)
            edits << static_cast<QLineEdit*>(widget);
    return edits;
}

QStringList labels(const TavilaGotoDlg& dialog)
{
    QStringList texts;
    for (const auto& [widget, takesValue] : dialog.editEntries())
        if (!takesValue)
            texts << static_cast<QLabel*>(widget)->text();
    return texts;
}

QStringList systems(const TavilaGotoDlg& dialog)
{
    QStringList captions;
    for (int i = 0; i < dialog.m_pCoordinateSystem->count(); ++i)
        captions << dialog.m_pCoordinateSystem->itemText(i);
    return captions;
}

TEST(GotoDialog, ANationalGridPositionBecomesTheMapPointAndTheSystemIsRemembered)
{
    FrameFixture frame("");
    {
        TavilaGotoDlg dialog(nullptr, &frame.settings(), &kLondon);
        EXPECT_TRUE(systems(dialog).contains(kNationalGrid));
        EXPECT_FALSE(systems(dialog).contains(QStringLiteral("Czech Republic - S-42 Transformation")))
            << "London lies outside the Czech systems";
        dialog.projectionSelected(kNationalGrid);
        EXPECT_EQ(labels(dialog), (QStringList{QStringLiteral("easting"), QStringLiteral("northing")}));
        ASSERT_EQ(fields(dialog).size(), 2);
        // Nothing has been typed yet, so the easting must come from converting kLondon. The margin
        // of 100 metres absorbs the rounding of the centre to four decimals.
        EXPECT_NEAR(fields(dialog)[0]->text().toDouble(), 530260, 100) << "filled from the centre";

        // The clock tower at Westminster, by its published grid reference TQ 30268 79640.
        fields(dialog)[0]->setText(QStringLiteral("530268"));
        fields(dialog)[1]->setText(QStringLiteral("179640"));
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // The margins are in degrees: at this latitude 0.0015 of longitude is about 104 metres and
        // 0.0010 of latitude about 111 metres. Swapped fields would miss by far more.
        EXPECT_NEAR(dialog.point().x / kMs, -0.12463, 0.0015);
        EXPECT_NEAR(dialog.point().y / kMs, 51.50073, 0.0010);
        EXPECT_NE(QString::fromStdWString(dialog.coordinateText()).indexOf(QStringLiteral("530268")), -1)
            << QString::fromStdWString(dialog.coordinateText()).toStdString();
    }
    EXPECT_NE(frame.settingsText().find("<gotodialog>Gb:BNG</gotodialog>"), std::string::npos);
    // A new dialog on the same settings must start on the stored system without any call to
    // projectionSelected.
    const TavilaGotoDlg again(nullptr, &frame.settings(), &kLondon);
    EXPECT_EQ(again.m_pCoordinateSystem->currentText(), kNationalGrid);
}

// Goes through two refusals in one dialog: text that cannot be read as a coordinate, then a
// readable position beyond the map. Each must give its own message and leave the dialog
// unaccepted.
TEST(GotoDialog, BadOrOutsideInputIsRefusedWithItsReasonAndTheDialogStaysOpen)
{
    FrameFixture frame("");
    TavilaGotoDlg dialog(nullptr, &frame.settings(), &kLondon);
    dialog.projectionSelected(QStringLiteral("Great Britain - Ordnance Survey"));
    ASSERT_EQ(fields(dialog).size(), 1);
    fields(dialog)[0]->setText(QStringLiteral("not a grid reference"));
    dialog.accept();
    // Rejected is also the value a QDialog starts with, so this shows that accept did not close
    // the dialog as accepted.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(FrameFixture::s_boxes, QStringList{QStringLiteral("Go To position: Invalid coordinates entered.")});
    EXPECT_EQ(dialog.point(), kLondon) << "the point stays as it was";

    // A position the open map does not cover.
    FrameFixture::s_boxes.clear();
    // The corners run from 7.40 to 7.44 degrees east and 43.72 to 43.76 north, around Monaco, so
    // any position in London falls outside.
    dialog.setMapArea(TmRect<int>(int(7.40 * kMs), int(43.72 * kMs), int(7.44 * kMs), int(43.76 * kMs)));
    dialog.projectionSelected(kNationalGrid);
    // Switching first reads the old field to carry its position over, and that field still holds
    // the unreadable text, hence one message before accept is called.
    EXPECT_EQ(FrameFixture::s_boxes.size(), 1) << "the text typed before cannot be carried over either";
    FrameFixture::s_boxes.clear();
    // The reason is now the map's area and not invalid input, so the fields of the new system hold
    // a readable position even though the carrying over failed.
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(FrameFixture::s_boxes,
              QStringList{QStringLiteral("Go To position: The position lies outside the open map.")});
}

TEST(GotoDialog, WithoutACentreNothingIsOfferedAndTheLastSystemStays)
{
    FrameFixture frame("");
    {
        TavilaGotoDlg first(nullptr, &frame.settings(), &kLondon);
        // There is no accept here: selecting a system and letting the dialog go is enough for its
        // id to be stored.
        first.projectionSelected(kNationalGrid);
    }
    {
        // INT_MAX in both coordinates stands for no centre; no system can express it, so the list
        // and the entries stay empty.
        const Point32bit none(INT_MAX, INT_MAX);
        TavilaGotoDlg dialog(nullptr, &frame.settings(), &none);
        EXPECT_EQ(dialog.m_pCoordinateSystem->count(), 0);
        EXPECT_TRUE(dialog.editEntries().empty());
        // With no system to read the input by, the button must neither accept nor complain.
        dialog.m_pGoToPushButton->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_TRUE(FrameFixture::s_boxes.isEmpty());
    }
    // The dialog with the empty list must not overwrite the id stored by the one before it.
    EXPECT_NE(frame.settingsText().find("<gotodialog>Gb:BNG</gotodialog>"), std::string::npos);
}

// The text given to the fixture closes APP, adds the conversion under MPV and opens APP again. In
// the format, square brackets hold a label in which %d and | are plain characters; outside them |
// separates entries and %f makes an edit. So [a%d|b]%f|[y]%f gives the labels "a%d|b" and "y" and
// two edits, not three or four.
TEST(GotoDialog, FieldsFollowTheFormatAndValuesFollowASwitchOfSystem)
{
    // A system of the user's own whose label holds the format's own characters.
    FrameFixture frame("</APP><MPV><conversion><id>My:Deg</id><name>Decimal degrees</name>"
                       "<format>[a%d|b]%f|[y]%f</format><recipe>[Format(3)]</recipe></conversion></MPV><APP>");
    const Point32bit monaco(int(7.42 * kMs), int(43.73 * kMs));
    TavilaGotoDlg dialog(nullptr, &frame.settings(), &monaco);
    ASSERT_EQ(systems(dialog), QStringList{QStringLiteral("Decimal degrees")});
    EXPECT_EQ(labels(dialog), (QStringList{QStringLiteral("a%d|b"), QStringLiteral("y")}));
    ASSERT_EQ(fields(dialog).size(), 2);
    EXPECT_NEAR(fields(dialog)[0]->text().toDouble(), 7.42, 1e-4);
    FrameFixture::screenshot(dialog, QStringLiteral("goto_dialog"));

    // Empty fields count as 0.
    fields(dialog)[0]->clear();
    fields(dialog)[1]->clear();
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // No map area was set on this dialog, so 0, 0 is accepted although it is far from the centre.
    EXPECT_EQ(dialog.point(), Point32bit(0, 0));
}

TEST(GotoDialog, SwitchingTheSystemCarriesTheTypedPosition)
{
    FrameFixture frame("");
    TavilaGotoDlg dialog(nullptr, &frame.settings(), &kLondon);
    dialog.projectionSelected(QString::fromWCharArray(L"Geographical coordinates [WGS84] (dd.ddddd\u00B0)"));
    ASSERT_EQ(fields(dialog).size(), 2);
    fields(dialog)[0]->setText(QStringLiteral("-1.5"));
    fields(dialog)[1]->setText(QStringLiteral("52.25"));
    dialog.projectionSelected(QStringLiteral("Geographical coordinates [WGS84] (angle miliseconds)"));
    ASSERT_EQ(fields(dialog).size(), 2);
    // Exact comparison works because -1.5 and 52.25 have exact binary forms: they become -5400000
    // and 188100000. The centre at -0.1246 would give about -448560, so a refill from the centre
    // would be noticed.
    EXPECT_EQ(fields(dialog)[0]->text().toDouble(), -1.5 * kMs);
    EXPECT_EQ(fields(dialog)[1]->text().toDouble(), 52.25 * kMs);
}

} // namespace
