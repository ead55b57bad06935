/*
 * Drives one table cell through the item delegate the way a view would: a test stores a kind
 * number, a display value and a data value in a single-cell model, asks the delegate for an editor
 * or a painting, and then reads the model back. File and colour dialogs are replaced by functions
 * that record their arguments in a shared global and answer from it, so no window waits for a
 * user. SetUp must run first, since it resets that global and creates the item the helpers write
 * to. Picture loading and the conversions between Qt dates and packed dates are checked at the
 * end.
 */
#include "tests/widgets/widgets_test_support.h"
#include "widgets/qex_pixmap.h"
#include "widgets/qt_date_time.h"
#include "widgets/velm_item_delegate.h"

#include "tests/support/test_support.h"

#include <QComboBox>
#include <QHeaderView>
#include <QImageWriter>
#include <QLineEdit>
#include <QPainter>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>

#include <gtest/gtest.h>

#include <memory>

using qex::VelmItemDelegate;

namespace {

constexpr int Kind = VelmItemDelegate::EditorKindRole;
constexpr int Data = VelmItemDelegate::EditorDataRole;

// What the delegate's dialogs were asked and what they answer.
struct Dialogs {
    // Counts file and colour questions together, so a test can tell that a dialog was asked even
    // when the model did not change.
    int asked = 0;
    QString dir;
    QString filter;
    QString file; // empty: cancelled
    QColor initial;
    QColor colour; // invalid: cancelled
};
// Global because the replacements below are plain functions without a context argument. It must be
// reset before each test, or an answer left by one test would look like a user's choice in the
// next.
Dialogs g_dialogs;

// The parent and the second text argument are left unrecorded; only the start path and the filter
// depend on the cell.
QString answerFile(QWidget*, const QString&, const QString& dir, const QString& filter)
{
    ++g_dialogs.asked;
    g_dialogs.dir = dir;
    g_dialogs.filter = filter;
    return g_dialogs.file;
}

QColor answerColour(const QColor& initial, QWidget*)
{
    ++g_dialogs.asked;
    g_dialogs.initial = initial;
    return g_dialogs.colour;
}

class DelegateTest : public ::testing::Test {
protected:
    // The order matters for the item: the model gets its single row and column first, and cell()
    // later dereferences item(0, 0) without a null check.
    void SetUp() override
    {
        g_dialogs = Dialogs();
        VelmItemDelegate::setDialogs(answerFile, answerColour);
        model.setRowCount(1);
        model.setColumnCount(1);
        model.setItem(0, 0, new QStandardItem);
    }
    // The dialog functions are set through a static call, so without this they would stay
    // installed after the fixture is gone.
    void TearDown() override { VelmItemDelegate::setDialogs(nullptr, nullptr); }

    // Rewrites the same item on each call, so an index from an earlier call shows the new values
    // too. Only three roles are replaced: a decoration or background stored by the delegate stays
    // until something else overwrites it.
    QModelIndex cell(unsigned kind, const QVariant& display, const QVariant& data = QVariant())
    {
        QStandardItem* item = model.item(0, 0);
        item->setData(kind, Kind);
        item->setData(display, Qt::DisplayRole);
        item->setData(data, Data);
        return item->index();
    }

    // Creates the cell's editor, fills it from the model; null when the kind has none.
    std::unique_ptr<QWidget> edit(const QModelIndex& index)
    {
        // Follows the order a view uses, creating first and filling second. The editor is a child
        // of the fixture's parent widget but is owned by the returned pointer; that pointer dies
        // inside the test body, before the parent, so the editor is deleted once.
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 120, 20);
        std::unique_ptr<QWidget> editor(delegate()->createEditor(&parent, option, index));
        if (editor)
            delegate()->setEditorData(editor.get(), index);
        return editor;
    }

    // The picture is thrown away. Painting is called for its side effect, because the delegate
    // writes display text or a background colour into the model while it paints.
    void paint(const QModelIndex& index)
    {
        QImage image(50, 20, QImage::Format_ARGB32);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        delegate()->paint(&painter, option, index);
    }

    static VelmItemDelegate* delegate() { return VelmItemDelegate::velmItemDelegate(); }

    QWidget parent;
    QStandardItemModel model;
};

// The default answers are an empty file name and an invalid colour, which both mean cancelled.
// Kinds 7, 8 and 9 each ask once and kind 0 does not, which gives the count of 3.
TEST_F(DelegateTest, KindsWithoutEditorGiveNoneAndCancelledDialogsChangeNothing)
{
    for (const unsigned kind : {0u, 7u, 8u, 9u}) {
        const QModelIndex index = cell(kind, "report.csv", 0x123456u);
        EXPECT_EQ(edit(index), nullptr) << "kind " << kind;
        EXPECT_EQ(index.data(Qt::DisplayRole), "report.csv") << "kind " << kind;
        EXPECT_EQ(index.data(Data), 0x123456u) << "kind " << kind;
        EXPECT_FALSE(index.data(Qt::DecorationRole).isValid()) << "kind " << kind;
    }
    EXPECT_EQ(g_dialogs.asked, 3);
}

TEST_F(DelegateTest, SignedCellsTakeTheWholeIntRange)
{
    const QModelIndex index = cell(2, "17");
    auto editor = edit(index);
    auto* spin = qobject_cast<QSpinBox*>(editor.get());
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->value(), 17);
    // The smallest int is written as a subtraction because 2147483648 does not fit an int, and the
    // minus sign would be applied only after the literal had got a wider type.
    spin->setValue(-2147483647 - 1);
    delegate()->setModelData(spin, &model, index);
    EXPECT_EQ(index.data(Qt::EditRole), "-2147483648");
}

TEST_F(DelegateTest, UnsignedCellsKeepValuesAboveTheIntRange)
{
    // 4294967295 is 2^32 - 1, about twice what the int value of a QSpinBox can hold, so unsigned
    // cells use a line edit with a validator instead.
    const QModelIndex index = cell(1, "4294967295");
    auto editor = edit(index);
    auto* line = qobject_cast<QLineEdit*>(editor.get());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), "4294967295");
    delegate()->setModelData(line, &model, index);
    EXPECT_EQ(index.data(Qt::EditRole), "4294967295");

    struct Case {
        QString text;
        QValidator::State state;
    };
    // The limits are exact: 4294967295 is accepted and one more is refused. Empty text is
    // Intermediate rather than Invalid, so the user can clear the field and type again, though it
    // does not count as a finished value.
    for (const Case& c : {Case{"0", QValidator::Acceptable}, Case{"4294967295", QValidator::Acceptable},
                          Case{"4294967296", QValidator::Invalid}, Case{"-1", QValidator::Invalid},
                          Case{"12a", QValidator::Invalid}, Case{"", QValidator::Intermediate}}) {
        // validate() takes its text by non-const reference and may change it, so it gets a copy of
        // the constant case.
        QString text = c.text;
        int position = 0;
        EXPECT_EQ(line->validator()->validate(text, position), c.state) << c.text.toStdString();
    }
}

TEST_F(DelegateTest, RealTextAndChoiceEditorsFillAndCommit)
{
    QModelIndex index = cell(3, 3.14159265);
    auto editor = edit(index);
    ASSERT_NE(qobject_cast<QLineEdit*>(editor.get()), nullptr);
    // The real number is shown with six significant digits, so 3.14159265 becomes 3.14159.
    EXPECT_EQ(qobject_cast<QLineEdit*>(editor.get())->text(), "3.14159");

    // For kind 5 the data role carries the input mask. In this one, ">" turns the letters that
    // follow into capitals, "A" demands a letter and "9" a digit, which "AB-12" satisfies.
    index = cell(5, "AB-12", ">AA-99");
    editor = edit(index);
    ASSERT_NE(qobject_cast<QLineEdit*>(editor.get()), nullptr);
    EXPECT_EQ(qobject_cast<QLineEdit*>(editor.get())->inputMask(), ">AA-99");

    // For kind 6 the data role carries the list of choices. "truck" and "Truck" differ only in
    // case, so index 2 proves that the current value is matched with its case; a looser search
    // would stop at 1.
    index = cell(6, "Truck", QStringList{"Car", "truck", "Truck"});
    editor = edit(index);
    auto* combo = qobject_cast<QComboBox*>(editor.get());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentIndex(), 2);
    combo->setCurrentIndex(0);
    delegate()->setModelData(combo, &model, index);
    EXPECT_EQ(index.data(Qt::EditRole), "Car");

    // Kinds beyond the table get the standard editor.
    index = cell(12, "plain");
    editor = edit(index);
    ASSERT_NE(qobject_cast<QLineEdit*>(editor.get()), nullptr);
    EXPECT_EQ(qobject_cast<QLineEdit*>(editor.get())->text(), "plain");
}

TEST_F(DelegateTest, YesNoCellsShowTheirFlagAndCommitItAsData)
{
    struct Case {
        QVariant data;
        QString shown;
    };
    // The display starts empty and painting fills it from the flag. Of these values only 1 reads
    // as yes: 7 is non-zero and still gives no, so the flag is not tested as a plain boolean.
    for (const Case& c : {Case{1u, "yes"}, Case{0u, "no"}, Case{7u, "no"}}) {
        const QModelIndex index = cell(4, QString(), c.data);
        paint(index);
        EXPECT_EQ(index.data(Qt::DisplayRole), c.shown) << c.data.toUInt();
    }
    const QModelIndex index = cell(4, QString(), 1u);
    auto editor = edit(index);
    auto* combo = qobject_cast<QComboBox*>(editor.get());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentText(), "yes");
    // Entry 0 is the "no" choice. Committing it goes to the data role, where the flag lives, and
    // not to the display text, which the next painting derives again.
    combo->setCurrentIndex(0);
    delegate()->setModelData(combo, &model, index);
    EXPECT_EQ(index.data(Data), false);
}

TEST_F(DelegateTest, FileCellsOfferTheFilterOfTheirExtension)
{
    struct Case {
        QString current;
        QString filter;
    };
    // The filter comes from the extension of the file name. "report" has none and gets "*.*"; in
    // "/data/v1.2/trips.csv" the dot inside the folder name must not count, so the result is
    // "*.csv".
    for (const Case& c : {Case{"report", "*.*"}, Case{"/data/v1.2/trips.csv", "*.csv"}}) {
        g_dialogs.file = "/tmp/chosen.csv";
        const QModelIndex index = cell(7, c.current);
        // A null editor does not mean that nothing happened: the dialog runs inside
        // createEditor(), which stores the chosen path in the model before it returns.
        EXPECT_EQ(edit(index), nullptr);
        EXPECT_EQ(g_dialogs.filter, c.filter);
        EXPECT_EQ(g_dialogs.dir, c.current);
        EXPECT_EQ(index.data(Qt::DisplayRole), "/tmp/chosen.csv");
    }
}

TEST_F(DelegateTest, ColourCellsEditAndPaintTheirOpaqueColour)
{
    g_dialogs.colour = QColor(0x10, 0x20, 0x30);
    // The low 24 bits hold red, green and blue: 0x40FF8000 offers FF, 80, 00 to the dialog, and
    // the top byte 0x40 plays no part in the colour.
    const QModelIndex index = cell(9, QString(), 0x40FF8000u); // blink flag set: ignored
    EXPECT_EQ(edit(index), nullptr);
    EXPECT_EQ(g_dialogs.initial, QColor(0xFF, 0x80, 0x00));
    // The answer is stored with a zero top byte, so the flag of the old value does not survive the
    // edit.
    EXPECT_EQ(index.data(Data), 0x102030u);
    paint(index);
    EXPECT_EQ(index.data(Qt::BackgroundRole).value<QColor>(), QColor(0x10, 0x20, 0x30));
}

// Icons: a transparent and a half-transparent pixel in a 16 x 16 picture.
QImage iconImage()
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(qRgba(0x20, 0x40, 0x60, 255));
    // Pixel (0, 0) is fully transparent and pixel (1, 0) has alpha 200; the rest is opaque.
    // Together they show which alpha values the icon path changes and which it keeps.
    image.setPixel(0, 0, qRgba(0, 0, 0, 0));
    image.setPixel(1, 0, qRgba(0xFF, 0x00, 0x00, 200));
    return image;
}

TEST_F(DelegateTest, PictureCellsLoadIconsWithOnlyOpaqueOrTransparentPixels)
{
    orbisk::test::TempDir dir;
    const QString ico = QString::fromStdString((dir / "PIN.ICO").string());
    const QString png = QString::fromStdString((dir / "pin.png").string());
    // The format is named explicitly, so writing does not depend on how the capital extension is
    // understood; only the loading below is tested for that.
    QImageWriter icoWriter(ico, "ico");
    ASSERT_TRUE(icoWriter.write(iconImage())) << icoWriter.errorString().toStdString();
    ASSERT_TRUE(iconImage().save(png, "PNG"));

    // A capital .ICO takes the icon path: partial transparency becomes opaque.
    QExPixmap icon;
    ASSERT_TRUE(icon.loadEx(ico));
    QImage loaded = icon.toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(loaded.size(), QSize(16, 16));
    // Full transparency survives as 0, while alpha 200 in the next pixel is raised to 255, so the
    // result has just two alpha levels.
    EXPECT_EQ(loaded.pixel(0, 0), 0u);
    EXPECT_EQ(qAlpha(loaded.pixel(1, 0)), 255);
    EXPECT_EQ(loaded.pixel(5, 5), qRgba(0x20, 0x40, 0x60, 255));

    // Other pictures load as Qt loads them.
    ASSERT_TRUE(icon.loadEx(png));
    // The same pixmap object is loaded again, so the second picture replaces the icon. Here alpha
    // 200 is kept, in contrast to the 255 above.
    EXPECT_EQ(qAlpha(icon.toImage().convertToFormat(QImage::Format_ARGB32).pixel(1, 0)), 200);
    EXPECT_FALSE(QExPixmap().loadEx(QString::fromStdString((dir / "missing.ico").string())));

    g_dialogs.file = ico;
    const QModelIndex index = cell(8, QString(), "/old/pin.png");
    EXPECT_EQ(edit(index), nullptr);
    // Unlike file cells, picture cells offer both formats whatever the current extension is: the
    // old path ends in .png and .ico is still listed.
    EXPECT_EQ(g_dialogs.filter, "*.png *.ico");
    EXPECT_EQ(g_dialogs.dir, "/old/pin.png");
    EXPECT_EQ(index.data(Data), ico);
    // Choosing a picture changes two roles: the path goes to the data role and the loaded image to
    // the decoration, ready to be drawn.
    EXPECT_EQ(index.data(Qt::DecorationRole).value<QPixmap>().size(), QSize(16, 16));

    // A view shows every kind of cell.
    QStandardItemModel table(6, 2);
    const QList<std::tuple<QString, unsigned, QVariant, QVariant>> rows{{"Vehicle id", 1, "4000000000", {}},
                                                                        {"Offset", 2, "-12", {}},
                                                                        {"Tank (l)", 3, "61.5", {}},
                                                                        {"Active", 4, {}, 1u},
                                                                        {"Icon", 8, {}, png},
                                                                        {"Colour", 9, {}, 0x2E8B57u}};
    for (int row = 0; row < rows.size(); ++row) {
        const auto& [name, kind, display, data] = rows[row];
        table.setItem(row, 0, new QStandardItem(name));
        auto* value = new QStandardItem;
        value->setData(kind, Kind);
        value->setData(display, Qt::DisplayRole);
        value->setData(data, Data);
        // The model takes ownership of each item passed to setItem(), so nothing here deletes
        // them.
        table.setItem(row, 1, value);
    }
    table.setHorizontalHeaderLabels({"Property", "Value"});
    QTableView view;
    view.setModel(&table);
    // A view does not own its delegate, so the shared one survives this view. The model is
    // declared before the view and is therefore destroyed after it.
    view.setItemDelegate(delegate());
    view.horizontalHeader()->setStretchLastSection(true);
    view.verticalHeader()->hide();
    view.resize(260, 210);
    orbisk::test::screenshot(&view, "item_delegate");
    // Nothing has edited these rows. The text "yes" and the icon are there because taking the
    // screenshot painted the cells, so these checks have to come after it.
    EXPECT_EQ(table.index(3, 1).data(Qt::DisplayRole), "yes");
    EXPECT_TRUE(table.index(4, 1).data(Qt::DecorationRole).isValid());
}

TEST(DateConversions, RoundTripLeapDaysAndDropMilliseconds)
{
    const velm::Date leap = velm::dateQt2Velm(QDate(2008, 2, 29));
    // A packed date keeps the year above bit 16, the month in bits 8 to 15 and the day in the low
    // byte. 29 February 2008 is 0x07D8021D.
    EXPECT_EQ(leap.value(), (2008u << 16) | (2u << 8) | 29u);
    EXPECT_EQ(velm::dateVelm2Qt(leap), QDate(2008, 2, 29));

    // The time uses the same layout for hour, minute and second, so 23:59:59 is 0x173B3B. The 999
    // milliseconds are cut off, not rounded, which would have carried into the next day.
    const velm::Time late = velm::timeQt2Velm(QTime(23, 59, 59, 999));
    EXPECT_EQ(late.value(), (23u << 16) | (59u << 8) | 59u);
    EXPECT_EQ(velm::timeVelm2Qt(late), QTime(23, 59, 59, 0));

    const QDateTime moment(QDate(2026, 12, 14), QTime(16, 5, 7, 250), Qt::LocalTime);
    const velm::DateTime packed = velm::dateTimeQt2Velm(moment);
    EXPECT_EQ(packed.date(), velm::Date(2026, 12, 14));
    EXPECT_EQ(packed.time(), velm::Time(16, 5, 7));
    EXPECT_EQ(velm::dateTimeVelm2Qt(packed), QDateTime(QDate(2026, 12, 14), QTime(16, 5, 7), Qt::LocalTime));
}

} // namespace
