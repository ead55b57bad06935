#include "tests/widgets/widgets_test_support.h"
#include "widgets/change_password_dlg.h"
#include "widgets/contents_columns.h"
#include "widgets/drag_drop_widgets.h"
#include "widgets/qex_string_list.h"
#include "widgets/qex_table_widget.h"
#include "widgets/time_message_box.h"

#include "bss/an_application.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Counts the cells measured.
class MeasuredCells : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Every measurement of a cell goes through here, whether the column helper or the view itself
    // asks for it, so the count has to be reset before the stretch under test. It is mutable
    // because the method is const.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        ++count;
        return QStyledItemDelegate::sizeHint(option, index);
    }
    mutable int count = 0;
};

TEST(ContentsColumns, AColumnGrowsToTheRowsThatChangeMeasuringOnlyThem)
{
    QTreeWidget tree;
    // The rows' heights are the view's own concern: one height for all keeps it out of the count.
    tree.setUniformRowHeights(true);
    tree.setColumnCount(2);
    // A stretched last column would take the width left over, and its size would say nothing about
    // its contents.
    tree.header()->setStretchLastSection(false);
    for (int row = 0; row < 300; ++row)
        new QTreeWidgetItem(&tree, {QStringLiteral("Van %1").arg(row), QStringLiteral("ok")});
    auto* cells = new MeasuredCells(&tree);
    tree.setItemDelegate(cells);
    auto* columns = new qex::ContentsColumns(&tree);
    tree.show();
    columns->settle();
    // The first pass measures every row once, and is what the view's own sizing gives.
    const int first = tree.columnWidth(0);
    // The view's own fit serves as the reference: if the helper had already found the right width,
    // this call changes nothing.
    tree.resizeColumnToContents(0);
    EXPECT_EQ(tree.columnWidth(0), first);

    // A burst of changes to a few rows: one pass, their cells only.
    cells->count = 0;
    // Twenty changes to one cell, the text growing by one letter each time; they must cost a
    // single measurement of the row, taken with the final text.
    for (int i = 0; i < 20; ++i)
        tree.topLevelItem(7)->setText(1, QStringLiteral("Tracking lost ") + QString(i, QLatin1Char('x')));
    tree.topLevelItem(250)->setText(0, QStringLiteral("A vehicle with a much longer name"));
    new QTreeWidgetItem(&tree, {QStringLiteral("Van new"), QStringLiteral("ok")});
    columns->settle();
    // Checked before the view's resizing below, which measures through the same delegate and would
    // raise the count.
    EXPECT_EQ(cells->count, 3 * 2) << "rows 7, 250 and the new one, two columns each";
    // The widths are saved first because resizeColumnToContents overwrites them with the view's
    // own result.
    const int grown0 = tree.columnWidth(0);
    const int grown1 = tree.columnWidth(1);
    tree.resizeColumnToContents(0);
    tree.resizeColumnToContents(1);
    EXPECT_EQ(grown0, tree.columnWidth(0));
    EXPECT_EQ(grown1, tree.columnWidth(1));

    // A row going away leaves the columns as they are; a change of a role nobody sees measures nothing.
    cells->count = 0;
    // Row 250 holds the long name that widened column 0, so a fresh fit could make the column
    // narrower; the unchanged width shows that none took place.
    delete tree.topLevelItem(250);
    tree.topLevelItem(3)->setData(0, Qt::UserRole, 42);
    columns->settle();
    EXPECT_EQ(cells->count, 0);
    EXPECT_EQ(tree.columnWidth(0), grown0);
}

TEST(QExStringList, SortsByLocaleInPlace)
{
    qex::QExStringList empty;
    empty.sortByLocale();
    EXPECT_TRUE(empty.isEmpty());
    qex::QExStringList one(QStringList{"x"});
    one.sortByLocale();
    EXPECT_EQ(one, QStringList{"x"});

    qex::QExStringList names(QStringList{"Praha", "Brno", "Ostrava", "Brno", "Aš", "Zlín"});
    names.sortByLocale();
    QStringList expected = names;
    // A stable sort leaves a sequence that is already in order untouched, so equality here means
    // the list was sorted by this same comparison.
    std::stable_sort(expected.begin(), expected.end(), qex::QExStringList::compareByLocale);
    EXPECT_EQ(names, expected);
    EXPECT_EQ(names.front(), "Aš");
    EXPECT_EQ(names.back(), "Zlín");
    EXPECT_TRUE(qex::QExStringList::compareByLocale("a", "b"));
    // Equal strings must not compare as less: std::stable_sort needs a strict ordering, and the
    // list holds Brno twice.
    EXPECT_FALSE(qex::QExStringList::compareByLocale("b", "b"));
}

TEST(SortableTreeWidgetItem, ComparesTheSortColumnOrColumnZeroOutsideATree)
{
    qex::SortableTreeWidgetItem a(QStringList{"a", "z"});
    qex::SortableTreeWidgetItem b(QStringList{"b", "y"});
    // The columns disagree on purpose: column 0 puts a first and column 1 puts b first, so the
    // result tells which one was compared.
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);

    QTreeWidget tree;
    // The rows' heights are the view's own concern: one height for all keeps it out of the count.
    tree.setUniformRowHeights(true);
    tree.setColumnCount(2);
    auto* first = new qex::SortableTreeWidgetItem(&tree, QStringList{"a", "z"});
    auto* second = new qex::SortableTreeWidgetItem(&tree, QStringList{"b", "y"});
    tree.sortItems(1, Qt::AscendingOrder);
    EXPECT_TRUE(*second < *first);
    EXPECT_EQ(tree.topLevelItem(0), second);
}

TEST(TimeMessageBox, AnswersWithTheDefaultButtonWhenTheTimeRunsOut)
{
    // Nobody clicks this box, so the call returns only when its time runs out. No is the default
    // here, and the answer expected.
    EXPECT_EQ(qex::TimeMessageBox::question(nullptr, "Import", "Start the import now?",
                                            QMessageBox::Yes | QMessageBox::No, QMessageBox::No, 1),
              QMessageBox::No);

    // A click answers before the time runs out.
    orbisk::test::whenModal([](QWidget* modal) {
        // Installed before the call below, since that call does not return until the box is
        // answered. Retry is not the default button, so getting it back proves that the click
        // decided.
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        orbisk::test::screenshot(box, "time_message_box");
        box->button(QMessageBox::Retry)->click();
    });
    EXPECT_EQ(qex::TimeMessageBox::warning(nullptr, "Modem", "The line is busy.",
                                           QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Cancel, 3600),
              QMessageBox::Retry);
}

// Drops delivered as the views receive them from a drag.
struct DropTable : qex::DragDropTableWidget {
    using qex::DragDropTableWidget::dropEvent;
};
// The using declaration makes the handler public; Qt's views keep it protected, and
// expectAnnouncedDrop calls it directly.
struct DropTree : qex::DragDropTreeWidget {
    using qex::DragDropTreeWidget::dropEvent;
};

template <class View> void expectAnnouncedDrop(View& view)
{
    QMimeData mime;
    mime.setText("row");
    QSignalSpy dropped(&view, &View::dropped);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    view.dropEvent(&drop);
    ASSERT_EQ(dropped.count(), 1);
    // The signal carries the very event that was delivered, not a copy. The event lives on this
    // function's stack, so the recorded pointer is good only until the function returns.
    EXPECT_EQ(dropped.at(0).at(0).template value<QDropEvent*>(), &drop);
}

TEST(DragDropWidgets, AnnounceEachDropAfterHandlingIt)
{
    // The spy stores signal arguments as QVariants, for which the pointer type has to be known to
    // the meta-object system.
    qRegisterMetaType<QDropEvent*>();
    DropTable table;
    expectAnnouncedDrop(table);
    DropTree tree;
    expectAnnouncedDrop(tree);
}

TEST(QExTableWidget, ColumnsGrowOnDemandAndShareTheWidthByWeight)
{
    QExTableWidget table;
    table.setFrameShape(QFrame::NoFrame);
    // Setting column 3 of an empty table creates columns 0 to 3; those nobody has set yet stay
    // hidden.
    table.setColumn(3, "Speed", 2);
    ASSERT_EQ(table.columnCount(), 4);
    for (int column = 0; column < 3; ++column)
        EXPECT_TRUE(table.isColumnHidden(column)) << column;
    EXPECT_FALSE(table.isColumnHidden(3));

    table.setColumn(0, "Vehicle", 1);
    table.setColumn(1, "Driver", 2);
    table.setColumn(2, "Hidden", 0);
    table.setColumn(2, "Still hidden", -1); // an existing header item keeps its weight
    EXPECT_TRUE(table.isColumnHidden(2));
    // The weight drops from 2 to 1, which makes the visible weights 1, 2 and 1: 400 pixels split
    // into 100, 200 and 100. With the old weight the shares would be 80, 160 and 160.
    table.setColumn(3, "Speed", 1);
    table.resize(400, 200);
    table.show();
    // Lets the pending show and resize events arrive before the widths are read. The frame was
    // removed above so that the viewport can have the full 400 pixels.
    QCoreApplication::processEvents();
    ASSERT_EQ(table.viewport()->width(), 400);
    EXPECT_EQ(table.horizontalHeader()->sectionSize(0), 100);
    EXPECT_EQ(table.horizontalHeader()->sectionSize(1), 200);
    EXPECT_EQ(table.horizontalHeader()->sectionSize(3), 100);

    QExTableWidget fresh;
    // With no earlier weight to keep, -1 still gives a visible column.
    fresh.setColumn(0, "New", -1);
    EXPECT_FALSE(fresh.isColumnHidden(0));
}

TEST(QExTableWidget, CellHelpersReadTheCurrentCellAndFindTextsByColumn)
{
    QExTableWidget table;
    table.setColumn(0, "Vehicle", 3);
    table.setColumn(1, "Active", 1);
    table.setColumn(2, "Note", 3);
    table.setRowCount(3);
    table.createEditBox(0, 0, "Truck 7");
    table.createCheckBox(0, 1, true);
    table.createTextBox(0, 2, "Truck 7", Qt::darkRed);
    table.createEditBox(1, 0, "Van 2");
    table.createCheckBox(1, 1, false);
    table.createIconBox(1, 2, QIcon(QPixmap(":pics/sliderHandle.png")));
    table.createEditBox(2, 0, "Car 1");

    // Row 2 has neither a note nor a check box: a missing cell reads as empty text and as
    // unchecked.
    EXPECT_EQ(table.tableCellText(2, 2), "");
    EXPECT_FALSE(table.tableCellState(2, 1));
    EXPECT_TRUE(table.tableCellState(0, 1));
    EXPECT_FALSE(table.tableCellState(1, 1));
    EXPECT_FALSE(table.item(0, 2)->flags() & Qt::ItemIsEditable);
    table.setCurrentCell(1, 0);
    // -1 stands for the current row or column, here row 1 and column 0.
    EXPECT_EQ(table.tableCellText(-1, -1), "Van 2");
    EXPECT_EQ(table.tableCellText(-1, 0), "Van 2");
    // The same text is also in column 0, but only the column asked for is searched.
    EXPECT_EQ(table.findCellByText("Truck 7", 2), table.item(0, 2));
    EXPECT_EQ(table.findCellByText("Truck 7", 1), nullptr);

    table.setCurrentCell(0, 0);
    table.resize(320, 140);
    orbisk::test::screenshot(&table, "table_widget");
}

// The text of each warning the dialog shows.
QStringList g_warnings;
// Takes the place of the message box: it notes title and text and answers Ok at once, so the
// dialog's click handler runs through without waiting for a user.
int answerWarning(QMessageBox& box)
{
    g_warnings << box.windowTitle() + ": " + box.text();
    return QMessageBox::Ok;
}

TEST(ChangePasswordDlg, RefusesWrongOldPasswordsMismatchesAndNonAlphanumericPasswords)
{
    struct Case {
        QString oldPassword;
        QString typedOld;
        QString first;
        QString second;
        QString warning; // empty: accepted
    };
    const QString alnum = "Password: Password may contain only alphanumeric characters (A - Z, a - z, 0 - 9)";
    // An empty new password is accepted, and the old one is compared with case, so Secret does not
    // match secret. A space and a hyphen each fail the alphanumeric rule.
    const QList<Case> cases{
        {"", "", "abc123", "abc123", ""},
        {"", "", "", "", ""},
        {"secret", "secret", "Abc123", "Abc123", ""},
        {"secret", "Secret", "abc", "abc", "Password: Invalid old password entered."},
        {"secret", "secret", "abc", "abd", "Password: You must enter the same new password correctly twice."},
        {"", "", "two words", "two words", alnum},
        {"", "", "dash-ed", "dash-ed", alnum},
    };
    bss::AnApplication::setMessageAnswerer(answerWarning);
    // The checks inside the loop are EXPECTs, not ASSERTs: an early return would skip the reset
    // after it and leave the answerer installed for later tests.
    for (const Case& c : cases) {
        g_warnings.clear();
        qex::ChangePasswordDlg dlg(c.oldPassword);
        dlg.m_pOldPasswordLineEdit->setText(c.typedOld);
        dlg.m_pNewPasswordLineEdit->setText(c.first);
        dlg.m_pNewPasswordTestLineEdit->setText(c.second);
        dlg.show();
        dlg.m_pOkPushButton->click();
        if (c.warning.isEmpty()) {
            EXPECT_TRUE(g_warnings.isEmpty()) << c.first.toStdString();
            EXPECT_EQ(dlg.result(), QDialog::Accepted) << c.first.toStdString();
            EXPECT_EQ(dlg.newPassword(), c.first);
        } else {
            EXPECT_EQ(g_warnings, QStringList{c.warning}) << c.first.toStdString();
            // A refusal keeps the dialog open for another try and hands out no password.
            EXPECT_TRUE(dlg.isVisible()) << c.first.toStdString();
            EXPECT_EQ(dlg.newPassword(), "");
        }
    }
    bss::AnApplication::setMessageAnswerer(nullptr);
}

TEST(ChangePasswordDlg, AsksForTheOldPasswordOnlyWhenThereIsOne)
{
    qex::ChangePasswordDlg first("");
    EXPECT_EQ(first.windowTitle(), "Change password");
    EXPECT_EQ(first.m_pNewPasswordLineEdit->echoMode(), QLineEdit::Password);
    orbisk::test::screenshot(&first, "change_password_new");
    // A child widget counts as visible only once its window is shown, so these checks follow the
    // screenshot; before it, they would hold for any field.
    EXPECT_FALSE(first.m_pOldPasswordLineEdit->isVisible());
    EXPECT_FALSE(first.m_pOldPasswordTextLabel->isVisible());

    qex::ChangePasswordDlg change("secret");
    change.m_pOldPasswordLineEdit->setText("secret");
    orbisk::test::screenshot(&change, "change_password");
    EXPECT_TRUE(change.m_pOldPasswordLineEdit->isVisible());
    change.m_pCancelPushButton->click();
    EXPECT_EQ(change.result(), QDialog::Rejected);
}

} // namespace
