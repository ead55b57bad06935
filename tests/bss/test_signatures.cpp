// Circuit documents connect by these texts: they are an interface, checked letter for letter.

#include "app/action.h"
#include "app/action_holder.h"
#include "bss/a_subsystem.h"
#include "bss/an_application.h"
#include "bss/circuit.h"
#include "bss/urb_map.h"
#include "bss/user_objects_actions.h"

#include <QMetaMethod>

#include <gtest/gtest.h>

// Each row pairs a class's meta-object with one text and the kind of method it must be. The lookup
// goes through moc's tables at run time, so a renamed method or a changed parameter type still
// compiles and shows up only here.
TEST(Signatures, FrameworkSignalsAndSlotsKeepTheirTexts)
{
    // The texts are in Qt's normalised form, which is what indexOfMethod compares with: no blank
    // after a comma, and a const reference written as its plain type, so a parameter declared
    // const QString& is listed as QString. A row in another form is not found.
    // getUserObjectsCopyMenus() is a slot in ASubsystem and a signal in UserObjectsActions, the
    // two ends of one connection.
    const struct {
        const QMetaObject* meta;
        const char* signature;
        QMetaMethod::MethodType type;
    } cases[] = {
        {&bss::ASubsystem::staticMetaObject, "newInputDialog(QString,QString,QString,QWidget*)", QMetaMethod::Signal},
        {&bss::ASubsystem::staticMetaObject, "activateInputDialog(QString,QString)", QMetaMethod::Signal},
        {&bss::ASubsystem::staticMetaObject, "newOutputDialog(QString,QString,int,QWidget*)", QMetaMethod::Signal},
        {&bss::ASubsystem::staticMetaObject, "showOutputDialog(QString,QString)", QMetaMethod::Signal},
        {&bss::ASubsystem::staticMetaObject, "hideOutputDialog(QString,QString)", QMetaMethod::Signal},
        {&bss::ASubsystem::staticMetaObject, "activateOutputDialog(QString,QString)", QMetaMethod::Signal},
        {&bss::ASubsystem::staticMetaObject, "addSettingsWidget(QString,QPixmap,QWidget*)", QMetaMethod::Signal},
        {&bss::ASubsystem::staticMetaObject, "newUserObjectsCopyMenu(QString,QMenu*)", QMetaMethod::Signal},
        {&bss::ASubsystem::staticMetaObject, "getSettingsWidgets()", QMetaMethod::Slot},
        {&bss::ASubsystem::staticMetaObject, "getUserObjectsCopyMenus()", QMetaMethod::Slot},
        {&bss::AnApplication::staticMetaObject, "unitsSystemChanged()", QMetaMethod::Signal},
        {&bss::AnApplication::staticMetaObject, "quit()", QMetaMethod::Slot},
        {&app::Action::staticMetaObject, "triggeredNamed(QString)", QMetaMethod::Signal},
        {&app::Action::staticMetaObject, "toggledNamed(QString,bool)", QMetaMethod::Signal},
        {&app::Action::staticMetaObject, "emitTriggeredNamed()", QMetaMethod::Slot},
        {&app::Action::staticMetaObject, "emitToggledNamed(bool)", QMetaMethod::Slot},
        {&app::ActionGroup::staticMetaObject, "setOn(QString)", QMetaMethod::Slot},
        {&app::ActionHolder::staticMetaObject, "actionDestroyed(QObject*)", QMetaMethod::Slot},
        {&app::ActionHolder::staticMetaObject, "actionGroupDestroyed(QObject*)", QMetaMethod::Slot},
        {&app::Circuit::staticMetaObject, "objectDestroyed(QObject*)", QMetaMethod::Slot},
        {&urbMap::staticMetaObject, "canUndo(bool)", QMetaMethod::Signal},
        {&urbMap::staticMetaObject, "canRedo(bool)", QMetaMethod::Signal},
        {&urbMap::staticMetaObject, "adaptView(Point32bit,int,int)", QMetaMethod::Signal},
        {&urbMap::staticMetaObject, "deleteUndoBuffer(QObject*)", QMetaMethod::Slot},
        {&bss::UserObjectsActions::staticMetaObject, "getUserObjectsCopyMenus()", QMetaMethod::Signal},
        {&bss::UserObjectsActions::staticMetaObject, "adaptView(Rect32bit)", QMetaMethod::Signal},
        {&bss::UserObjectsActions::staticMetaObject, "setBlockState(BlockState)", QMetaMethod::Signal},
        {&bss::UserObjectsActions::staticMetaObject, "copyUserObjectsMenuDestroyed(QObject*)", QMetaMethod::Slot},
        {&bss::UserObjectsActions::staticMetaObject, "newUserObjectsCopyMenu(QString,QMenu*)", QMetaMethod::Slot},
        {&bss::UserObjectsActions::staticMetaObject, "newUserObjectsCopyMenu(QString)", QMetaMethod::Slot},
        {&bss::UserObjectsActions::staticMetaObject, "highlightUserObjects()", QMetaMethod::Slot},
        {&bss::UserObjectsActions::staticMetaObject, "zoomToUserObjects()", QMetaMethod::Slot},
        {&bss::UserObjectsActions::staticMetaObject, "deleteUserObjects()", QMetaMethod::Slot},
    };
    for (const auto& c : cases) {
        // The search includes the base classes, so a row still passes when its method moves up
        // into a base of the listed class. The result is -1 when no text matches exactly.
        const int index = c.meta->indexOfMethod(c.signature);
        // A missing text ends the test at its row and leaves the later rows unread: method(-1)
        // would give an invalid QMetaMethod, whose type says nothing about the row.
        ASSERT_GE(index, 0) << c.meta->className() << "::" << c.signature;
        // A signal turned into a slot keeps its text, so the lookup alone would not notice. A
        // wrong kind is reported and the loop goes on.
        EXPECT_EQ(c.meta->method(index).methodType(), c.type) << c.signature;
    }
}

// The names include the namespace, so moving a class changes them. A class that loses its Q_OBJECT
// macro would report the name of its base here.
TEST(Signatures, ClassNamesAreTheOnesCheckedByName)
{
    // className() returns a const char*, so the STREQ form is needed to compare characters;
    // EXPECT_EQ would compare two addresses.
    EXPECT_STREQ(bss::ASubsystem::staticMetaObject.className(), "bss::ASubsystem");
    EXPECT_STREQ(bss::AnApplication::staticMetaObject.className(), "bss::AnApplication");
    EXPECT_STREQ(bss::UserObjectsActions::staticMetaObject.className(), "bss::UserObjectsActions");
    EXPECT_STREQ(app::Circuit::staticMetaObject.className(), "app::Circuit");
    EXPECT_STREQ(app::Action::staticMetaObject.className(), "app::Action");
    EXPECT_STREQ(app::ActionGroup::staticMetaObject.className(), "app::ActionGroup");
    EXPECT_STREQ(app::ActionHolder::staticMetaObject.className(), "app::ActionHolder");
}
