/*
 * Builds windows whose object names follow the forms' naming scheme, runs ApplyFormTexts on them
 * and reads the captions and tooltips back. The window's own object name picks the block of table
 * rows, and each row then finds its control by name, array index and item number. FormBuilder
 * creates the controls with a known text, and Shown repeats the lookup independently of the code
 * under test, so a text that went to the wrong place or nowhere shows as a difference. The tests
 * create widgets, so a QApplication must exist before they run.
 */
#include "shell/services/ApplyFormTexts.h"

#include "texts/FormTexts.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <type_traits>

namespace {

using kv::ApplyFormTexts;
using kv::FormTextProperty;
using kv::FormTextRow;
using kv::kNoIndex;

// Must differ from the table texts checked below, or a caption that was never set could not be
// told from one that was.
const QString kDeclared = QStringLiteral("declared");

// Builds a window the way forms name their controls; every control starts with a text of its
// own, so a text from the table shows as a change.
class FormBuilder {
public:
    // The object name has to be in place before ApplyFormTexts runs, since it selects the block; a
    // name that differs only in case or by a trailing blank finds none.
    explicit FormBuilder(QWidget* form, const char* name) : form_(form)
    {
        form_->setObjectName(QString::fromLatin1(name));
        form_->setWindowTitle(kDeclared);
    }

    // The new control belongs to its Qt parent, which deletes it, so callers keep the returned
    // pointer only for checks. Without a parent argument it sits directly in the form.
    template <typename T> T* add(const QString& name, QWidget* parent = nullptr)
    {
        auto* control = new T(parent ? parent : form_);
        control->setObjectName(name);
        // Has to be "if constexpr": setTitle and setText do not exist on all the types used here,
        // and a plain "if" would not compile for a QComboBox. Types outside these branches, such
        // as line edits and tab widgets, get no text.
        if constexpr (std::is_base_of_v<QGroupBox, T>)
            control->setTitle(kDeclared);
        else if constexpr (std::is_base_of_v<QAbstractButton, T> || std::is_base_of_v<QLabel, T>)
            control->setText(kDeclared);
        return control;
    }

    template <typename T>
    void addArray(const QString& name, std::initializer_list<int> indexes,
                  QWidget* parent = nullptr)
    {
        // The index becomes part of the name, so "StartScreen" with {0, 1} gives "StartScreen_0"
        // and "StartScreen_1". The numbers need not be consecutive.
        for (int index : indexes)
            add<T>(name + QLatin1Char('_') + QString::number(index), parent);
    }

private:
    // Not owned. The controls hang on the form and not on the builder, so they outlive it.
    QWidget* form_;
};

// What a control shows for a row, read back the way a user would see it.
QString Shown(QWidget* form, const FormTextRow& row)
{
    const bool tip = row.property == FormTextProperty::ToolTipText;
    // A row without a control name is meant for the window itself.
    if (row.control.empty())
        return tip ? form->toolTip() : form->windowTitle();
    // The name is passed with its length, so nothing depends on a terminating zero in the table.
    QString name = QString::fromUtf8(row.control.data(), qsizetype(row.control.size()));
    if (row.index != kNoIndex)
        name += QLatin1Char('_') + QString::number(row.index);
    // Searched as QObject because menu entries are QActions, which are no widgets. findChild looks
    // through all levels, so it does not matter how deep a page or frame holds the control.
    QObject* control = form->findChild<QObject*>(name);
    if (!control)
        return QStringLiteral("<missing %1>").arg(name);
    // Items count from 1 and Qt's tabs and actions from 0, so item 1 is tab 0.
    if (row.item != kNoIndex) {
        if (auto* tabs = qobject_cast<QTabWidget*>(control))
            return tip ? tabs->tabToolTip(row.item - 1) : tabs->tabText(row.item - 1);
        // value() yields a null pointer past the end of the list, which becomes "<no button>"
        // below. Separators are actions too and take up a number.
        QAction* button = qobject_cast<QWidget*>(control)->actions().value(row.item - 1);
        // iconText() is what a tool button shows; when none was set, Qt derives it from the
        // action's text.
        return !button ? QStringLiteral("<no button>")
               : tip   ? button->toolTip()
                       : button->iconText();
    }
    // Must come before the cast to QWidget, which gives null for an action and would then be used.
    if (auto* action = qobject_cast<QAction*>(control))
        return tip ? action->toolTip() : action->text();
    auto* widget = qobject_cast<QWidget*>(control);
    if (tip)
        return widget->toolTip();
    // Covers push buttons, radio buttons, check boxes and tool buttons through their common base
    // class.
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    if (auto* frame = qobject_cast<QGroupBox*>(widget))
        return frame->title();
    if (auto* menu = qobject_cast<QMenu*>(widget))
        return menu->title();
    // Reached by a caption row whose control has nothing to show it in; the text differs from the
    // table's, so the comparison fails and names the row.
    return QStringLiteral("<no caption>");
}

QString TableText(const FormTextRow& row)
{
    return QString::fromUtf8(row.text.data(), qsizetype(row.text.size()));
}

// The preferences dialog with its four pages as the dialog lays them out.
std::unique_ptr<QDialog> BuildOptions()
{
    auto form = std::make_unique<QDialog>();
    FormBuilder b(form.get(), "frmOptions");
    b.add<QPushButton>("cmdOK");
    b.add<QPushButton>("cmdCancel");
    auto* tabs = b.add<QTabWidget>("tbsOptions");
    QWidget* pages[4];
    for (int i = 0; i < 4; ++i) {
        pages[i] = b.add<QWidget>(QStringLiteral("picOptions_%1").arg(i));
        // addTab moves the page into the tab widget's own inner container, so the controls end up
        // several levels below the dialog and can be reached only by a search through all levels.
        tabs->addTab(pages[i], kDeclared);
    }
    QWidget* startup = pages[0];
    b.add<QGroupBox>("StartupFrame", startup);
    b.addArray<QRadioButton>("StartScreen", {0, 1}, startup);
    // The 2 belongs to the name: this is a single control called "StartScreen2", not element 2 of
    // the array above, which would be "StartScreen_2".
    b.add<QRadioButton>("StartScreen2", startup);
    b.add<QComboBox>("cboStartApp", startup);
    b.add<QGroupBox>("CatListingFrame", startup);
    b.addArray<QRadioButton>("CatShow", {0, 1}, startup);
    b.add<QGroupBox>("DiaryFrame", startup);
    b.addArray<QRadioButton>("DiaryShow", {0, 1}, startup);
    b.add<QGroupBox>("TodoFrame", startup);
    b.add<QCheckBox>("TodoShowCompleted", startup);

    QWidget* calendar = pages[1];
    b.add<QGroupBox>("CalendarViewFrame", calendar);
    b.addArray<QRadioButton>("CalView", {0, 1, 2, 3}, calendar);
    b.add<QLabel>("labFirstDayOfWeek", calendar);
    b.add<QComboBox>("cboFirstDayOfWeek", calendar);
    auto* workday = b.add<QGroupBox>("WorkdayFrame", calendar);
    for (const char* label : {"Label2", "WorkdayStart", "Label3", "WorkdayEnd"})
        b.add<QLabel>(label, workday);
    b.add<QGroupBox>("DisplayFromFrame", calendar);
    b.add<QLabel>("DisplayFrom", calendar);
    auto* duration = b.add<QGroupBox>("AppDurationFrame", calendar);
    // The indexes have gaps, so this array works only if a row finds its button by the number in
    // the name and not by its position.
    b.addArray<QRadioButton>("AppDuration", {15, 20, 30, 60, 90, 120}, duration);
    auto* hide = b.add<QGroupBox>("CalendarDisplayPrivateFrame", calendar);
    b.addArray<QRadioButton>("CalendarDisplayPrivate", {0, 1}, hide);

    QWidget* security = pages[2];
    b.add<QPushButton>("cmdPIN", security);
    auto* pin = b.add<QGroupBox>("PinFrame", security);
    for (const char* label : {"Label4", "Label8", "Label9"})
        b.add<QLabel>(label, pin);
    b.addArray<QRadioButton>("PINeveryaccess", {0, 1}, pin);
    b.addArray<QCheckBox>("PinApp", {0, 1, 2, 3, 4, 5, 6, 7, 8}, pin);
    b.add<QPushButton>("cmdPINhide", pin);
    b.add<QPushButton>("cmdPWchange", security);
    b.add<QCheckBox>("chkShowPrivate", security);
    auto* idle = b.add<QGroupBox>("ShutdownFrame", security);
    b.addArray<QRadioButton>("optIdle", {0, 1, 2}, idle);
    for (const char* label : {"Label5", "labIdle", "Label10"})
        b.add<QLabel>(label, idle);
    b.add<QPushButton>("cmdChangeIdle", idle);

    QWidget* contacts = pages[3];
    b.add<QLabel>("labDate2Calendar", contacts);
    b.add<QCheckBox>("chkBirthday2Calendar", contacts);
    b.add<QCheckBox>("chkAnniversary2Calendar", contacts);
    auto* fields = b.add<QGroupBox>("UserDefinedFrame", contacts);
    b.addArray<QLabel>("lblUserDefined", {0, 1, 2, 3, 4, 5, 6, 7, 8}, fields);
    // These fields hold the user's own input and have no rows; the test checks that the first one
    // stays empty.
    b.addArray<QLineEdit>("txtUserDefined", {0, 1, 2, 3, 4, 5, 6, 7, 8}, fields);
    return form;
}

TEST(ApplyFormTexts, PreferencesDialogShowsEveryTextOfItsBlock)
{
    auto form = BuildOptions();
    ApplyFormTexts(form.get());
    const auto rows = kv::FormTextBlock("frmOptions");
    // Stops the test when the count is off: with an empty or shortened block the loop below would
    // check fewer rows and still pass.
    ASSERT_EQ(rows.size(), 85u);
    for (const FormTextRow& row : rows)
        EXPECT_EQ(Shown(form.get(), row), TableText(row))
            << row.control << " " << row.index << " " << row.item;

    // The loop takes its expected texts from the same table that ApplyFormTexts uses. The literals
    // from here on pin the wording itself and the step from item number to tab.
    auto* tabs = form->findChild<QTabWidget*>("tbsOptions");
    EXPECT_EQ(tabs->tabText(0), "Startup");
    EXPECT_EQ(tabs->tabText(3), "Contacts");
    EXPECT_EQ(form->findChild<QGroupBox*>("CalendarDisplayPrivateFrame")->title(),
              "Hide Private Events");
    EXPECT_EQ(form->findChild<QRadioButton*>("CalendarDisplayPrivate_0")->text(), "Totally");
    EXPECT_EQ(form->findChild<QRadioButton*>("CalendarDisplayPrivate_1")->text(),
              "Show Placeholder");
    // The blank at the end belongs to the table text and must arrive untrimmed.
    EXPECT_EQ(form->findChild<QRadioButton*>("StartScreen2")->text(), "Show Last Section Used ");
    EXPECT_EQ(form->findChild<QGroupBox*>("ShutdownFrame")->toolTip(),
              "Action to take when the program is inactive (no mouse or keyboard action over a "
              "defined period of time)");
    // Controls without rows keep their own texts.
    EXPECT_EQ(form->findChild<QWidget*>("picOptions_0")->toolTip(), QString());
    EXPECT_EQ(form->findChild<QLineEdit*>("txtUserDefined_0")->text(), QString());
}

TEST(ApplyFormTexts, MissingControlsAreSkippedAndTheRestIsSet)
{
    QDialog form;
    FormBuilder b(&form, "frmOptions");
    // The first, a middle and the last control of the block; the rest are missing, and some are
    // of a kind that has no caption.
    b.add<QPushButton>("cmdOK");
    b.add<QRadioButton>("optIdle_1");
    b.add<QLabel>("lblUserDefined_8");
    // The name has a row but the kind of control has no caption. The text must not land in the
    // input field or the list instead, which the checks below confirm.
    b.add<QLineEdit>("Label10");
    b.add<QComboBox>("StartupFrame");
    auto* tabs = b.add<QTabWidget>("tbsOptions");
    // The block addresses tabs up to the fourth. Rows for the third and fourth have nothing to go
    // to here and must be dropped.
    tabs->addTab(new QWidget, kDeclared); // fewer tabs than rows
    tabs->addTab(new QWidget, kDeclared);

    ApplyFormTexts(&form);

    EXPECT_EQ(form.windowTitle(), "Preferences");
    EXPECT_EQ(form.findChild<QPushButton*>("cmdOK")->text(), "OK");
    // One control can be the target of two rows, one for the caption and one for the tooltip.
    auto* idle = form.findChild<QRadioButton*>("optIdle_1");
    EXPECT_EQ(idle->text(), "Hide All Data (Auto-Block)");
    EXPECT_TRUE(idle->toolTip().startsWith("Program returns to Startscreen."));
    EXPECT_EQ(form.findChild<QLabel*>("lblUserDefined_8")->text(), "User Def 9");
    EXPECT_EQ(form.findChild<QLineEdit*>("Label10")->text(), QString());
    EXPECT_EQ(form.findChild<QComboBox*>("StartupFrame")->currentText(), QString());
    // No tab may be added for the surplus rows; the count also guards the two reads that follow.
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), "Startup");
    EXPECT_EQ(tabs->tabText(1), "Calendar");
}

TEST(ApplyFormTexts, WindowsWithoutABlockAreLeftAlone)
{
    // Each name misses the block by something else: case, a trailing blank, no name at all, an
    // unknown name. The lookup has to be exact.
    for (const char* name : {"frmoptions", "frmOptions ", "", "frmNoSuchWindow"}) {
        QDialog form;
        FormBuilder b(&form, name);
        // "cmdOK" does have a row in the preferences block, so its unchanged text proves that the
        // block was not used for a near match.
        auto* ok = b.add<QPushButton>("cmdOK");
        ApplyFormTexts(&form);
        EXPECT_EQ(form.windowTitle(), kDeclared) << name;
        EXPECT_EQ(ok->text(), kDeclared) << name;
    }
    // Nothing to compare: the check is that a null window is accepted and the call returns.
    ApplyFormTexts(nullptr);
}

TEST(ApplyFormTexts, WindowWithoutTitleRowKeepsItsTitle)
{
    QDialog form;
    FormBuilder b(&form, "frmEditConfidential");
    auto* label = b.add<QLabel>("lblCategory");
    ApplyFormTexts(&form);
    // The missing title row must leave the title as it was and not blank it, while the label's row
    // is still applied.
    EXPECT_EQ(form.windowTitle(), kDeclared);
    EXPECT_EQ(label->text(), "Category: Web Login");
}

// The main window's menus, section bar, toolbar and status bar, each reached by its convention.
TEST(ApplyFormTexts, MainWindowMenusToolbarsAndStatusBar)
{
    QMainWindow form;
    FormBuilder b(&form, "frmMDI");
    auto addEntry = [](QMenu* menu, const QString& name) {
        QAction* action = menu->addAction(kDeclared);
        action->setObjectName(name);
        return action;
    };
    // bar has to be a QMenuBar or a QMenu, because the second cast is used without a test. The
    // menu gets bar as its parent, since addMenu(QMenu*) does not take ownership.
    auto addMenu = [](QWidget* bar, const QString& name) {
        auto* menu = new QMenu(kDeclared, bar);
        menu->setObjectName(name);
        if (auto* menuBar = qobject_cast<QMenuBar*>(bar))
            menuBar->addMenu(menu);
        else
            qobject_cast<QMenu*>(bar)->addMenu(menu);
        return menu;
    };
    // menuBar() creates the bar on the first call, so no separate setup is needed.
    QMenu* view = addMenu(form.menuBar(), "mnuView");
    for (int i = 0; i <= 7; ++i)
        addEntry(view, QStringLiteral("mnuViewSection_%1").arg(i));
    QAction* zz4 = addEntry(view, "zz4"); // declared as a plain entry: the table makes it a line
    addEntry(view, "mnuViewShowPrivate");

    QMenu* help = addMenu(form.menuBar(), "mnuHelp");
    for (const char* name :
         {"mnuHelpOnline", "mnuHelpTipOfDay", "zz8", "mnuHelpWebsite", "zz9", "mnuHelpAbout"})
        addEntry(help, name);

    QMenu* tasks = addMenu(form.menuBar(), "mnuTodo");
    QMenu* taskDelete = addMenu(tasks, "mnuTodoDelete");
    addEntry(taskDelete, "mnuTodoDeleteCompleted");

    // A pop-up menu without a row of its own; only its entries get texts.
    QMenu* itemList = addMenu(form.menuBar(), "mnuBudgetItemlistRClk");
    // Seven plain entries go in; the expected list further down shows that the table turns numbers
    // 1 and 5 into lines.
    for (int i = 0; i <= 6; ++i)
        addEntry(itemList, QStringLiteral("mnuBudgetItemlistRC_%1").arg(i));

    auto* toolbar = b.add<QToolBar>("Toolbar1");
    for (int button = 1; button <= 13; ++button) {
        // The separators stand where the table's numbering expects them. They count as buttons,
        // which is why "Find" belongs to button 5 and not to button 3.
        if (button == 2 || button == 4 || button == 6 || button == 11)
            toolbar->addSeparator();
        else
            toolbar->addAction(kDeclared)->setToolTip(kDeclared);
    }
    auto* sections = b.add<QToolBar>("optSection");
    // With text only, the tool button shows the action's text, which the check on the button
    // itself reads further down.
    sections->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // One button more than the rows cover: the seventh becomes "Budget" and the eighth must keep
    // its text.
    for (int button = 1; button <= 8; ++button)
        sections->addAction(kDeclared);
    auto* status = b.add<QStatusBar>("staBar1");

    ApplyFormTexts(&form);

    EXPECT_EQ(form.windowTitle(), kDeclared);
    // Gives lines as "<line>", so a single comparison covers the order, the wording and the place
    // of the separators.
    auto texts = [](QMenu* menu) {
        QStringList list;
        for (QAction* action : menu->actions())
            list << (action->isSeparator() ? QStringLiteral("<line>") : action->text());
        return list;
    };
    EXPECT_EQ(view->title(), "&View");
    EXPECT_EQ(texts(view),
              QStringList({"Startscr&een", "&Calendar", "&Tasks", "&Addressbook", "&Memo", "&Diary",
                           "Con&fidential", "&Budget", "<line>", "&Show Private Records"}));
    EXPECT_TRUE(zz4->isSeparator());
    EXPECT_EQ(texts(help), QStringList({"&Online Help", "Show &Tip of the Day", "<line>",
                                        "&Velmora Website", "<line>", "A&bout Kelvane"}));
    EXPECT_EQ(tasks->title(), "Ta&sks");
    EXPECT_EQ(taskDelete->title(), "&Delete");
    // A submenu appears in its parent as an action carrying its title, so setting the title must
    // show here as well. value(0) gives an empty text when the menu has no entries.
    EXPECT_EQ(texts(tasks).value(0), "&Delete");
    EXPECT_EQ(texts(taskDelete), QStringList({"&Completed Tasks"}));
    EXPECT_EQ(itemList->title(), kDeclared);
    EXPECT_EQ(texts(itemList), QStringList({"&Edit", "<line>", "&Add...", "Add &Credit",
                                            "Add De&bit", "<line>", "&Delete"}));

    const QList<QAction*> buttons = toolbar->actions();
    // Has to hold before the loop, which indexes the list up to 12 without asking.
    ASSERT_EQ(buttons.size(), 13);
    // An empty tip marks a place where a separator is expected, at buttons 2, 4, 6 and 11.
    const QStringList tips = {"Exit",
                              "",
                              "Hide Private Records",
                              "",
                              "Find",
                              "",
                              "Day",
                              "Workdays",
                              "Week",
                              "Month",
                              "",
                              "New Appointment",
                              "New Allday Event"};
    for (int i = 0; i < 13; ++i) {
        if (tips[i].isEmpty())
            EXPECT_TRUE(buttons[i]->isSeparator()) << i + 1;
        else
            EXPECT_EQ(buttons[i]->toolTip(), tips[i]) << i + 1;
    }

    const QList<QAction*> sectionButtons = sections->actions();
    EXPECT_EQ(sectionButtons[0]->text(), "  Calendar");
    EXPECT_EQ(sectionButtons[6]->text(), "Budget");
    EXPECT_EQ(sectionButtons[7]->text(), kDeclared);
    // The toolbar builds this button from the action. Reading it shows that the new text reaches
    // the screen and not just the action behind it.
    auto* first = qobject_cast<QToolButton*>(sections->widgetForAction(sectionButtons[0]));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text(), "  Calendar");

    EXPECT_EQ(status->toolTip(), "Idle Countdown");
}

TEST(ApplyFormTexts, ToolbarShorterThanItsRowsKeepsTheButtonsItHas)
{
    QMainWindow form;
    FormBuilder b(&form, "frmMDI");
    auto* toolbar = b.add<QToolBar>("Toolbar1");
    toolbar->addAction(kDeclared);
    toolbar->addSeparator();
    toolbar->addAction(kDeclared);
    ApplyFormTexts(&form);
    // The three entries match items 1 to 3 of the thirteen. The rows for the other items find no
    // action and must be passed over without disturbing these.
    EXPECT_EQ(toolbar->actions()[0]->toolTip(), "Exit");
    EXPECT_EQ(toolbar->actions()[2]->toolTip(), "Hide Private Records");
}

TEST(ApplyFormTexts, TabBarTabsAndArraysNumberedByMinutes)
{
    QWidget form;
    FormBuilder b(&form, "frmBudget");
    // A bare QTabBar, not a QTabWidget: Qt has no common base for the two that offers tab texts,
    // so this kind needs a path of its own.
    auto* tabs = b.add<QTabBar>("tbsOptions");
    tabs->addTab(kDeclared);
    tabs->addTab(kDeclared);
    tabs->addTab(kDeclared);
    b.addArray<QPushButton>("cmdExport", {0, 1});
    ApplyFormTexts(&form);
    EXPECT_EQ(form.windowTitle(), "BUDGET");
    EXPECT_EQ(tabs->tabText(0), "Transactions");
    EXPECT_EQ(tabs->tabText(1), "Balance");
    // The third tab has no row and keeps its text.
    EXPECT_EQ(tabs->tabText(2), kDeclared);
    // Both elements of the array get the same texts.
    for (const char* name : {"cmdExport_0", "cmdExport_1"}) {
        auto* button = form.findChild<QPushButton*>(name);
        EXPECT_EQ(button->text(), "Export");
        EXPECT_TRUE(button->toolTip().startsWith("Export data to file")) << name;
    }
}

TEST(ApplyFormTexts, LineBreaksBecomeQtLineBreaks)
{
    QDialog form;
    FormBuilder b(&form, "frmInputCalendarDeleteRedo");
    auto* prompt = b.add<QLabel>("lblPrompt");
    ApplyFormTexts(&form);
    EXPECT_EQ(form.windowTitle(), "Delete Event");
    // One heading and three items make four lines. The separate test for '\r' is needed because a
    // carriage return at the end of a line would not disturb the prefix checks.
    const QStringList lines = prompt->text().split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "Delete");
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(lines[i].startsWith("  - ")) << lines[i].toStdString();
    EXPECT_FALSE(prompt->text().contains('\r'));
}

TEST(ApplyFormTexts, NestedWindowKeepsItsOwnControls)
{
    QWidget outer;
    FormBuilder b(&outer, "frmOptions");
    // The outer dialog's tab strip sits deeper than the nested window's one of the same name.
    auto* holder = b.add<QWidget>("holder");
    // Sits three levels below the outer window, while the nested window's strip of the same name
    // is only two below. A search by name that did not respect window borders could therefore meet
    // the wrong one.
    auto* outerTabs = b.add<QTabWidget>("tbsOptions", b.add<QWidget>("page", holder));
    outerTabs->addTab(new QWidget, kDeclared);
    auto* inner = b.add<QWidget>("frmBudget");
    auto* innerTabs = new QTabWidget(inner);
    innerTabs->setObjectName("tbsOptions");
    innerTabs->addTab(new QWidget, kDeclared);

    ApplyFormTexts(&outer);
    EXPECT_EQ(outerTabs->tabText(0), "Startup");
    EXPECT_EQ(innerTabs->tabText(0), kDeclared);
    // The nested window's own block would give it the title "BUDGET", so an empty title shows that
    // its rows were not applied along with the outer ones.
    EXPECT_EQ(inner->windowTitle(), QString());

    // The other direction: applying the nested window's block must not reach the outer strip
    // either.
    ApplyFormTexts(inner);
    EXPECT_EQ(innerTabs->tabText(0), "Transactions");
    EXPECT_EQ(outerTabs->tabText(0), "Startup");
}

TEST(ApplyFormTexts, ReloadedWindowGetsTheTableTextsAgain)
{
    QDialog form;
    FormBuilder b(&form, "frmEditCategories");
    auto* ok = b.add<QPushButton>("cmdOK");
    ApplyFormTexts(&form);
    // Stands for a window that altered its texts at run time. The second call has to write all of
    // them again, so ApplyFormTexts may not remember a window as already done.
    ok->setText("changed by the window");
    form.setWindowTitle("changed by the window");
    ApplyFormTexts(&form);
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_EQ(form.windowTitle(), "Edit Categories");
}

} // namespace
