// The start screen: edition, version, legal notice and the open file, centred in its window.
#include "shell/services/Twips.h"
#include "shell/window/MainWindowFixture.h"
#include "shell/window/frmSplash.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>

using namespace kv;

namespace {

// The start screen reads global state, the session's path and the edition title, so that state is
// reset before each test and again after it, for the tests that follow.
class StartScreenTest : public ::testing::Test {
protected:
    void SetUp() override { kvtest::ResetMainWindowState(); }
    void TearDown() override { kvtest::ResetMainWindowState(); }

    // Finds a part by object name and widget type together, so a part of the wrong type counts as
    // missing.
    template <typename T> static T* Part(QWidget& form, const char* name)
    {
        T* control = form.findChild<T*>(QLatin1String(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
};

TEST_F(StartScreenTest, BudgetEditionWithoutADatabase)
{
    // The title must be set before the screen is constructed, since that is when the labels are
    // filled. The label adds a space at the end: " Budget" becomes " Budget ".
    StartState().EditionTitle = QStringLiteral(" Budget");
    frmSplash splash;
    EXPECT_EQ(splash.objectName(), QStringLiteral("frmSplash"));
    EXPECT_EQ(splash.windowTitle(), QStringLiteral("Kelvane"));
    EXPECT_EQ(Part<QLabel>(splash, "labLiteVersion")->text(), QStringLiteral(" Budget "));
    // The form is never shown here, so isVisible() would be false for every part; isHidden() tells
    // whether the part itself was switched off.
    EXPECT_FALSE(Part<QLabel>(splash, "picLiteVersion")->isHidden());
    EXPECT_EQ(Part<QLabel>(splash, "lblVersion")->text(), QStringLiteral("Version 2.5.17"));
    EXPECT_FALSE(Part<QLabel>(splash, "lblCopyright")->text().isEmpty());
    EXPECT_EQ(Part<QLabel>(splash, "Label1")->text(), QStringLiteral("DB Name:"));
    EXPECT_EQ(Part<QLabel>(splash, "Label3")->text(), QStringLiteral("DB Path:"));
    auto* name = Part<QLineEdit>(splash, "txtDbName");
    auto* path = Part<QLineEdit>(splash, "txtDbPath");
    EXPECT_EQ(name->text(), QStringLiteral("No database open"));
    EXPECT_TRUE(path->text().isEmpty());
    EXPECT_TRUE(name->isReadOnly());
    EXPECT_TRUE(path->isReadOnly());
}

TEST_F(StartScreenTest, AllSectionsEditionHasNoEditionPicture)
{
    frmSplash splash;
    EXPECT_TRUE(Part<QLabel>(splash, "picLiteVersion")->isHidden());
    EXPECT_TRUE(Part<QLabel>(splash, "labLiteVersion")->text().isEmpty());
}

TEST_F(StartScreenTest, OpenFileShowsNameAndFolderAndFollowsTheFile)
{
    // The path is split at its last slash: mydata.kvn goes to the name field and /home/ann/Data to
    // the folder field.
    Session().DbPath = QStringLiteral("/home/ann/Data/mydata.kvn");
    frmSplash splash;
    EXPECT_EQ(Part<QLineEdit>(splash, "txtDbName")->text(), QStringLiteral("mydata.kvn"));
    EXPECT_EQ(Part<QLineEdit>(splash, "txtDbPath")->text(), QStringLiteral("/home/ann/Data"));

    Session().DbPath = QStringLiteral("other.kvn");
    // A changed path shows only after the form is loaded again. A bare file name has no folder
    // part, so the folder field is emptied and does not keep the old one.
    splash.Form_Load();
    EXPECT_EQ(Part<QLineEdit>(splash, "txtDbName")->text(), QStringLiteral("other.kvn"));
    EXPECT_TRUE(Part<QLineEdit>(splash, "txtDbPath")->text().isEmpty());

    // DbPath still names other.kvn at this point; the call clears the display regardless of it.
    // Its text begins with three spaces, unlike the one shown when the form loads without a path.
    splash.ShowNoDatabase();
    EXPECT_EQ(Part<QLineEdit>(splash, "txtDbName")->text(), QStringLiteral("   No database open"));
    EXPECT_TRUE(Part<QLineEdit>(splash, "txtDbPath")->text().isEmpty());
}

TEST_F(StartScreenTest, PanelStaysCentredAndTheCaretOutOfSight)
{
    frmSplash splash;
    splash.resize(1000, 700);
    splash.show();
    auto* frame = Part<QFrame>(splash, "splashFrame");
    // Half the space left over goes on each side: a frame 400 wide in a form of 1000 would stand
    // at x = 300.
    EXPECT_EQ(frame->pos(), QPoint((1000 - frame->width()) / 2, (700 - frame->height()) / 2));
    auto* cursor = Part<QLineEdit>(splash, "txtCursor");
    // A twip is 1/1440 inch, so -300 twips are -20 pixels at 96 dpi. The next check makes sure
    // that the field's right edge also lies outside the form, which keeps the caret from showing.
    EXPECT_EQ(cursor->x(), TwipsToPixelsX(-300, &splash));
    EXPECT_LE(cursor->x() + cursor->width(), 0);
    // The form is already on show, so this covers centring again on a later resize and not just
    // the first placement.
    splash.resize(900, 650);
    EXPECT_EQ(frame->pos(), QPoint((900 - frame->width()) / 2, (650 - frame->height()) / 2));
}

class StartScreenInWindowTest : public kvtest::MainWindowFixture {};

TEST_F(StartScreenInWindowTest, MaximizedInTheMainWindowAndCentredAfterAResize)
{
    Load(QStringLiteral("0"));
    window->show();
    window->resize(1000, 720);
    // Layout work may still be queued after the resize; the sizes below are only compared once
    // those events have been handled.
    QApplication::processEvents();
    frmSplash* splash = window->StartScreen();
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->size(), window->centralWidget()->size());
    auto* frame = splash->findChild<QFrame*>(QStringLiteral("splashFrame"));
    EXPECT_EQ(frame->pos(), QPoint((splash->width() - frame->width()) / 2,
                                   (splash->height() - frame->height()) / 2));
}

} // namespace
