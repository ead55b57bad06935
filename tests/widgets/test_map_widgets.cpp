/*
 * Checks three groups of map widgets through their public state: a scale box that turns between
 * text and scale numbers, a checkable list of map categories with the dialog around it, and a
 * field that edits a quantity in a unit of its own choosing. The category tests write a small XML
 * settings file, load it as a document and let the list fill itself from it, with ids passed in
 * and out as comma-separated text. The unit tests share one converter with the editor; after the
 * converter changes, the editor has to be told.
 */
#include "tests/widgets/widgets_test_support.h"
#include "widgets/qex_layer_browser.h"
#include "widgets/qex_scale_combo.h"
#include "widgets/qex_units_editor.h"

#include "beacon/doc.h"
#include "common/exception.h"
#include "common/unicode.h"
#include "common/unit_convertor.h"
#include "tests/support/test_support.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

QStringList items(const QComboBox& combo)
{
    QStringList list;
    for (int i = 0; i < combo.count(); ++i)
        list << combo.itemText(i);
    return list;
}

// Builds the full expected list, with the two named entries at its ends and the numeric scales
// between them.
QStringList scales(std::initializer_list<long long> values)
{
    QStringList list{"detail"};
    for (const long long v : values)
        list << QStringLiteral("1:%1").arg(v);
    list << "whole map";
    return list;
}

TEST(QExScaleCombo, ListsScalesPerDecadeSplit)
{
    QExScaleCombo combo;
    // The constructor already fills the list. Three steps per decade, 1, 2 and 5, over the six
    // decades from 1000 to 1000000000 plus the final value give 19 scales.
    EXPECT_EQ(items(combo),
              scales({1000, 2000, 5000, 10000, 20000, 50000, 100000, 200000, 500000, 1000000, 2000000, 5000000,
                      10000000, 20000000, 50000000, 100000000, 200000000, 500000000, 1000000000}));

    combo.clear();
    // Setting the split appends a list and does not empty the box, hence the clear() before it.
    combo.setDecadeSplit(4);
    const QStringList four = items(combo);
    // Four steps over six decades give 24 scales; 1:1000000000 and 1:1800000000 bring them to 26,
    // and the two named entries are added. The steps 1, 1.8, 3.2 and 5.6 are powers of the fourth
    // root of ten, rounded to two digits.
    ASSERT_EQ(four.size(), 2 + 26);
    EXPECT_EQ(four.mid(0, 6), QStringList({"detail", "1:1000", "1:1800", "1:3200", "1:5600", "1:10000"}));
    EXPECT_EQ(four.mid(25), QStringList({"1:1000000000", "1:1800000000", "whole map"}));

    // Out-of-range splits are clamped; a second list goes after the first.
    combo.clear();
    // A split of 1 is raised to 2, where the middle step is the square root of ten rounded to 3.
    // At the upper end, 20 is lowered to 12 and must give the same list.
    combo.setDecadeSplit(1);
    EXPECT_EQ(items(combo).mid(0, 5), QStringList({"detail", "1:1000", "1:3000", "1:10000", "1:30000"}));
    EXPECT_EQ(items(combo).mid(items(combo).size() - 2), QStringList({"1:1000000000", "whole map"}));
    const QStringList two = items(combo);
    combo.clear();
    combo.setDecadeSplit(20);
    const QStringList twelve = items(combo);
    combo.clear();
    combo.setDecadeSplit(12);
    EXPECT_EQ(items(combo), twelve);
    combo.setDecadeSplit(2);
    EXPECT_EQ(items(combo), twelve + two);
}

TEST(QExScaleCombo, ReadsAndPrintsScales)
{
    struct Case {
        QString text;
        int scale;
    };
    // The "1:" prefix is required, so a bare 25000 reads as 0, the same value as "detail". A
    // number too large for an int becomes 2147483647, which is also the value of "whole map".
    for (const Case& c : {Case{"1:25000", 25000}, Case{"1:", 0}, Case{"25000", 0}, Case{QString(), 0},
                          Case{"detail", 0}, Case{"whole map", 2147483647}, Case{"1:99999999999", 2147483647}})
        EXPECT_EQ(QExScaleCombo::scanScale(c.text), c.scale) << c.text.toStdString();
    EXPECT_EQ(QExScaleCombo::printScale(-5), "detail");
    EXPECT_EQ(QExScaleCombo::printScale(0), "detail");
    EXPECT_EQ(QExScaleCombo::printScale(2147483647), "whole map");
    EXPECT_EQ(QExScaleCombo::printScale(5000), "1:5000");
}

TEST(QExScaleCombo, SetScaleSelectsOrTypesAndThePrefixStays)
{
    QExScaleCombo combo;
    QSignalSpy changed(&combo, &QExScaleCombo::scaleChanged);
    combo.setScale(5000);
    EXPECT_EQ(combo.currentText(), "1:5000");
    // Index 0 is "detail", followed by 1000, 2000 and 5000, so the scale 5000 selects entry 3.
    EXPECT_EQ(combo.currentIndex(), 3);
    // 25000 is not in the list, so it appears as typed text and scale() has to read it back from
    // there.
    combo.setScale(25000);
    EXPECT_EQ(combo.currentText(), "1:25000");
    EXPECT_EQ(combo.scale(), 25000);
    ASSERT_FALSE(changed.isEmpty());
    // Only the last signal is checked; how many are sent on the way is left open.
    EXPECT_EQ(changed.last().at(0).toInt(), 25000);

    // Deleting into the prefix brings it back: both "1" and an empty text end as "1:".
    combo.lineEdit()->setText("1");
    EXPECT_EQ(combo.currentText(), "1:");
    combo.lineEdit()->setText("");
    EXPECT_EQ(combo.currentText(), "1:");
    combo.setScale(50000);
    combo.resize(160, combo.sizeHint().height());
    orbisk::test::screenshot(&combo, "scale_combo");
}

// A document of the given text in its own temporary folder.
class Document {
public:
    // The file has to be written before init() reads it. The body is placed inside the settings
    // root, so callers pass only what belongs below it.
    explicit Document(const std::string& body)
    {
        const auto path = m_dir / "categories.xml";
        orbisk::test::writeFile(path, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<settings>" + body + "</settings>");
        m_doc.init(velm::unicode::fromUtf8(path.string()).c_str());
    }
    beacon::Doc* get() { return &m_doc; }

private:
    // Declared before the document so that it is destroyed after it: the folder must outlast
    // whatever the document may still hold.
    orbisk::test::TempDir m_dir;
    beacon::Doc m_doc;
};

// The ids have gaps, so a mix-up between an id and a row number shows: row 1 has id 5, not 1.
const char* const kCategories = "<grinder><ordered_categories>"
                                "<category><name>Motorways</name><num_id>3</num_id></category>"
                                "<category><name>Rivers</name><num_id>5</num_id></category>"
                                "<category><name>Railways</name><num_id>12</num_id></category>"
                                "<category><name>Forests</name><num_id>40</num_id></category>"
                                "</ordered_categories></grinder>";

TEST(QExLayerBrowser, FillsChecksAndListsCategoryIds)
{
    Document doc(kCategories);
    QExLayerBrowser browser;
    // The second argument is the state the entries start with: false leaves them unchecked, true
    // checks them.
    browser.fill(doc.get(), false);
    ASSERT_EQ(browser.count(), 4);
    EXPECT_EQ(browser.item(1)->text(), "Rivers");
    EXPECT_EQ(browser.item(1)->flags(), Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    EXPECT_EQ(browser.checked(), "");
    EXPECT_EQ(browser.unchecked(), "3,5,12,40");

    // The result follows the order of the list, not of the request, so "40,5" comes back as
    // "5,40". The part that is not a number is skipped.
    browser.setChecked("40,5,x");
    EXPECT_EQ(browser.checked(), "5,40");
    // A partially checked entry belongs to both answers, which is why 12 is listed as checked and
    // as unchecked.
    browser.item(2)->setCheckState(Qt::PartiallyChecked);
    EXPECT_EQ(browser.checked(), "5,12,40");
    EXPECT_EQ(browser.unchecked(), "3,12");
    // Clears only the ids it names: 12 stays partially checked and 40 stays checked.
    browser.setUnchecked("5");
    EXPECT_EQ(browser.checked(), "12,40");

    QExLayerBrowser all;
    all.fill(doc.get(), true);
    EXPECT_EQ(all.checked(), "3,5,12,40");
}

TEST(QExLayerBrowser, ListsCategoriesWrittenWithAttributes)
{
    // The form of the atlas builder's map documents: id and name as attributes, models inside.
    Document doc("<grinder><ordered_categories>"
                 "<category id=\"10\" meaning=\"area\" name=\"land use\"><zooms>40</zooms><model id=\"0\" name=\"a\"/></category>"
                 "<category id=\"20\" meaning=\"line\" name=\"roads\"><model id=\"0\" name=\"b\"/></category>"
                 "<category id=\"30\" meaning=\"icon\" name=\"places\"/>"
                 "</ordered_categories></grinder>");
    QExLayerBrowser browser;
    browser.fill(doc.get(), true);
    // Only the categories themselves count. The models nested in two of them carry ids and names
    // as well and must not turn into entries.
    ASSERT_EQ(browser.count(), 3);
    EXPECT_EQ(browser.item(1)->text(), "roads");
    EXPECT_EQ(browser.checked(), "10,20,30");
}

TEST(QExLayerBrowser, StopsAtACategoryWithoutIdAndKeepsWhatCameBefore)
{
    Document empty("<grinder/>");
    QExLayerBrowser browser;
    // A document without a category list is not an error: the browser is left empty and nothing is
    // thrown.
    browser.fill(empty.get(), true);
    EXPECT_EQ(browser.count(), 0);
    EXPECT_EQ(browser.checked(), "");

    Document broken("<grinder><ordered_categories>"
                    "<category><name>Motorways</name><num_id>3</num_id></category>"
                    "<category><name>Lakes</name></category>"
                    "<category><name>Rivers</name><num_id>5</num_id></category>"
                    "</ordered_categories></grinder>");
    // Entries are added while reading, so the failure at the second category leaves the first in
    // the list, and the third is not reached.
    EXPECT_THROW(browser.fill(broken.get(), true), velm::exception);
    ASSERT_EQ(browser.count(), 1);
    EXPECT_EQ(browser.checked(), "3");
}

TEST(QExLayerSelector, StartsFromTheGivenIdsAndWritesTheChosenOnesBackOnOk)
{
    Document doc(kCategories);
    std::string ids = "12,3";
    QExLayerSelector selector;
    // The dialog reads the string now and writes to it again on OK, so the string has to outlive
    // that click.
    selector.init(doc.get(), &ids);
    EXPECT_EQ(selector.windowTitle(), "Select Layers");
    EXPECT_EQ(selector.m_layerBrowser->checked(), "3,12");
    orbisk::test::screenshot(&selector, "layer_selector");

    selector.m_layerBrowser->item(3)->setCheckState(Qt::Checked);
    // Cancel leaves the caller's string alone but does not undo the check marks: the later OK on
    // the same dialog still writes the newly checked 40.
    selector.m_buttonCancel->click();
    EXPECT_EQ(ids, "12,3");
    selector.m_buttonOK->click();
    EXPECT_EQ(ids, "3,12,40");
    EXPECT_EQ(selector.result(), QDialog::Accepted);
}

class UnitsEditorTest : public ::testing::Test {
protected:
    QComboBox* combo() { return editor.findChild<QComboBox*>(); }
    QLabel* label() { return editor.findChild<QLabel*>(); }
    QLineEdit* line() { return editor.findChild<QLineEdit*>(); }

    // Declared before the editor, which is given a pointer to it, so that it is destroyed after
    // the editor.
    velm::UnitConvertor units;
    QExUnitsEditor editor;
};

TEST_F(UnitsEditorTest, ATypeWithOneUnitShowsALabel)
{
    units.init(velm::UnitConvertor::Metric);
    editor.init(&units, velm::UnitConvertor::Speed);
    // isVisibleTo() tells whether the child would show if the editor did; isVisible() would be
    // false for both, as the editor is not on screen here.
    EXPECT_FALSE(combo()->isVisibleTo(&editor));
    EXPECT_TRUE(label()->isVisibleTo(&editor));
    EXPECT_EQ(label()->text(), "km/h");

    struct Case {
        double value;
        unsigned decimals;
        QString shown;
    };
    // The number of decimals is not taken literally for small values: 0.5 with 0 decimals is shown
    // as "0.50", not rounded to a whole number. Zero itself stays "0".
    for (const Case& c : {Case{0.5, 0, "0.50"}, Case{0, 0, "0"}, Case{88.24, 1, "88.2"}, Case{88, 0, "88"}}) {
        editor.setValue(c.value, c.decimals);
        EXPECT_EQ(line()->text(), c.shown) << c.value;
    }
    editor.setValue(42, 0);
    EXPECT_DOUBLE_EQ(editor.value(), 42);
}

TEST_F(UnitsEditorTest, SwitchingTheUnitSystemKeepsTheQuantity)
{
    units.init(velm::UnitConvertor::Metric);
    editor.init(&units, velm::UnitConvertor::Distance);
    EXPECT_TRUE(combo()->isVisibleTo(&editor));
    EXPECT_FALSE(label()->isVisibleTo(&editor));
    EXPECT_EQ(items(*combo()), QStringList({"mm", "m", "km"}));

    // Values go in and out in metres while the editor picks the unit: 1500 is shown as 1.50 km,
    // and value() converts it back.
    editor.setValue(1500, 2);
    EXPECT_EQ(line()->text(), "1.50");
    EXPECT_EQ(combo()->currentText(), "km");
    EXPECT_NEAR(editor.value(), 1500, 1e-9);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    editor.setParent(&window);
    layout->addWidget(&editor);
    window.resize(220, window.sizeHint().height());
    orbisk::test::screenshot(&window, "units_editor");
    // The editor is a fixture member. If it were still a child when the window is destroyed, the
    // window would delete an object that it did not allocate.
    editor.setParent(nullptr);

    // The converter is changed in place, and the editor learns of it only through the next call.
    // 1500 m is about 1640 yards but only 0.93 of a mile, so yards are chosen.
    units.init(velm::UnitConvertor::Imperial);
    editor.unitsSystemChanged();
    EXPECT_EQ(items(*combo()), QStringList({"inches", "yds", "mls"}));
    EXPECT_EQ(combo()->currentText(), "yds");
    // The tolerance is wider than before the switch, leaving room for rounding in the converted
    // figure.
    EXPECT_NEAR(editor.value(), 1500, 0.01);

    editor.clear();
    units.init(velm::UnitConvertor::Metric);
    editor.unitsSystemChanged();
    // An empty field stays empty when the system changes; it does not turn into a zero quantity.
    EXPECT_EQ(line()->text(), "");
}

} // namespace
