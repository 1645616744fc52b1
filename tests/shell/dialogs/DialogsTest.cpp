/*
 * Drives the tip, about and download dialogs through their control names with simulated mouse
 * events, and checks labels, visibility and what leaves the dialog. The tip tests hand the dialog
 * its own source of draws, which makes the choice of tip predictable, and share one registry value
 * that is emptied before each test. The about and download tests look at the messages and
 * addresses recorded by ShellTestHooks, so the hooks must exist before a button or link is
 * clicked. Expected texts come mostly from the same tables and functions the program uses, so
 * rewording a tip or message does not break the tests.
 */
#include "platform/Registry.h"
#include "shell/dialogs/frmAbout.h"
#include "shell/dialogs/frmGotoDownload.h"
#include "shell/dialogs/frmTip.h"
#include "shell/services/MakerInfo.h"
#include "shell/services/ShellTestHooks.h"
#include "shell/services/SystemServices.h"
#include "texts/MessageTable.h"
#include "texts/Tips.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <deque>
#include <gtest/gtest.h>

using namespace kv;
using kvtest::ShellTestHooks;

namespace {

const QString kTipsSwitch = QStringLiteral("Startup\\ShowTipsAtStartup");

// Hands out the given draws in order, then keeps repeating the last.
std::function<double()> Draws(std::deque<double> draws)
{
    // The lambda owns its queue, and copying the function copies the position in it too. The queue
    // must hold at least one draw, since front() of an empty one is undefined.
    return [draws]() mutable {
        const double r = draws.front();
        if (draws.size() > 1)
            draws.pop_front();
        return r;
    };
}

// Records a failure for a missing control but still returns null, because ASSERT cannot be used in
// a function that returns a value. A caller that uses the result at once would crash after the
// message.
template <typename T> T* Control(QWidget& form, const char* name)
{
    T* control = form.findChild<T*>(QLatin1String(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
}

// Works out the expected tip from the same draw the dialog was given, then compares section and
// hint with the two labels.
void ExpectTipShown(QWidget& tip, double draw)
{
    const auto parts = SplitTip(GetTipText(draw));
    ASSERT_TRUE(parts.has_value());
    EXPECT_EQ(Control<QLabel>(tip, "lblTipSection")->text(), parts->section);
    EXPECT_EQ(Control<QLabel>(tip, "lblTipText")->text(), parts->hint);
}

class TipTest : public ::testing::Test {
protected:
    // An empty value counts as "never set": tips are shown, and the first showing writes the
    // switch.
    void SetUp() override { RegWriteString(kTipsSwitch, QString()); }
};

TEST_F(TipTest, ShowsASplitTipAndSwitchesTipsOn)
{
    // The first draw is used at loading, the other two by the two clicks on Next.
    frmTip tip(nullptr, Draws({0.0, 0.4, 0.4}));
    ASSERT_FALSE(tip.ClosedAtLoad());
    EXPECT_EQ(tip.windowTitle(), QStringLiteral("Tip of the Day"));
    EXPECT_EQ(Control<QLabel>(tip, "Label1")->text(), QStringLiteral("Did you know..."));
    EXPECT_EQ(Control<QLabel>(tip, "lblTipSection")->text(), QStringLiteral("CALENDAR:"));
    ExpectTipShown(tip, 0.0);
    EXPECT_TRUE(Control<QCheckBox>(tip, "chkLoadTipsAtStartup")->isChecked());
    // The value was empty before, so this "1" was written by loading the dialog.
    EXPECT_EQ(RegReadString(kTipsSwitch), QStringLiteral("1"));

    tip.show();
    QTest::mouseClick(Control<QPushButton>(tip, "cmdNextTip"), Qt::LeftButton);
    ExpectTipShown(tip, 0.4);
    QTest::mouseClick(Control<QPushButton>(tip, "cmdNextTip"), Qt::LeftButton);
    ExpectTipShown(tip, 0.4); // the same tip may come again
    EXPECT_TRUE(tip.isVisible());

    QTest::mouseClick(Control<QCheckBox>(tip, "chkLoadTipsAtStartup"), Qt::LeftButton);
    EXPECT_EQ(RegReadString(kTipsSwitch), QStringLiteral("0")); // at once, not at closing
    QTest::mouseClick(Control<QPushButton>(tip, "cmdOK"), Qt::LeftButton);
    EXPECT_FALSE(tip.isVisible());
    EXPECT_EQ(tip.result(), QDialog::Accepted);
}

TEST_F(TipTest, ClosesAtLoadWhenTipsAreSwitchedOff)
{
    // Stored as a number here, while the dialog writes text; both forms have to be understood.
    RegWriteDword(kTipsSwitch, 0);
    frmTip tip(nullptr, Draws({0.0}));
    EXPECT_TRUE(tip.ClosedAtLoad());
    // A dialog that closed itself while loading must not start a modal loop, and a later show()
    // must not bring it up either.
    EXPECT_EQ(tip.exec(), QDialog::Rejected); // returns at once
    tip.show();
    EXPECT_FALSE(tip.isVisible());
    EXPECT_EQ(RegReadString(kTipsSwitch), QStringLiteral("0"));
}

TEST_F(TipTest, AnyOtherSwitchValueShowsTips)
{
    // Only 0 switches the tips off; "yes" shows that the value need not be a number.
    for (const char* value : {"1", "2", "yes"}) {
        RegWriteString(kTipsSwitch, QString::fromUtf8(value));
        frmTip tip(nullptr, Draws({0.5}));
        EXPECT_FALSE(tip.ClosedAtLoad()) << value;
    }
}

TEST_F(TipTest, NoTipClosesTheDialog)
{
    // A draw of 1.5 yields no tip, so the dialog closes at load and leaves the registry value as
    // it was.
    frmTip none(nullptr, Draws({1.5}));
    EXPECT_TRUE(none.ClosedAtLoad());
    EXPECT_EQ(RegReadString(kTipsSwitch), QString()); // nothing written

    // The first draw gives a tip, so the dialog opens; the second is not a number, so Next finds
    // no tip and closes it.
    frmTip tip(nullptr, Draws({0.1, std::numeric_limits<double>::quiet_NaN()}));
    ASSERT_FALSE(tip.ClosedAtLoad());
    tip.show();
    QTest::mouseClick(Control<QPushButton>(tip, "cmdNextTip"), Qt::LeftButton);
    EXPECT_FALSE(tip.isVisible());
    ExpectTipShown(tip, 0.1); // the labels keep the last tip
}

TEST_F(TipTest, RealDrawsGiveATip)
{
    // Built without a draw function, so the dialog uses its own. Which tip comes is unknown, and
    // only its form can be checked: a section ending in a colon and some text.
    frmTip tip;
    ASSERT_FALSE(tip.ClosedAtLoad());
    EXPECT_TRUE(Control<QLabel>(tip, "lblTipSection")->text().endsWith(QLatin1Char(':')));
    EXPECT_FALSE(Control<QLabel>(tip, "lblTipText")->text().isEmpty());
}

class AboutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The version belongs to the whole process; it is saved here and put back in TearDown, so
        // that other tests do not see 2.5.17.
        previousVersion = QCoreApplication::applicationVersion();
        QCoreApplication::setApplicationVersion(QStringLiteral("2.5.17"));
    }
    void TearDown() override { QCoreApplication::setApplicationVersion(previousVersion); }

    ShellTestHooks hooks;
    QString previousVersion;
};

TEST_F(AboutTest, ShowsTheProgramAndTheMakersAddresses)
{
    frmAbout about;
    EXPECT_EQ(about.objectName(), QStringLiteral("frmAbout"));
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Kelvane"));
    EXPECT_EQ(Control<QLabel>(about, "labTitle")->text(), QStringLiteral("Kelvane"));
    EXPECT_EQ(Control<QLabel>(about, "labVersion")->text(), QStringLiteral("Version 2.5.17"));
    EXPECT_EQ(Control<QLabel>(about, "labDescription")->text(), GetMessageText(256));
    EXPECT_EQ(Control<QLabel>(about, "labSupport")->text(), QStringLiteral("Support:"));
    EXPECT_EQ(Control<QLabel>(about, "labCopyright")->text(), QStringLiteral("Copyright:"));
    EXPECT_EQ(Control<QLabel>(about, "MailtoVelmora")->text(), MakerSupportMail());
    EXPECT_EQ(Control<QLabel>(about, "URLvelmora")->text(), MakerWebPage());
    EXPECT_EQ(Control<QLabel>(about, "labFaxNumber")->text(), MakerFaxNumber());
    EXPECT_EQ(Control<QPushButton>(about, "cmdSysInfo")->text(), QStringLiteral("&System Info..."));
    // Only the existence of these controls matters. Control records the failure itself, so its
    // result is not used.
    for (const char* name :
         {"labDisclaimer", "labEmail", "labFax", "labURL", "labCompany", "Image1", "cmdOK"})
        Control<QWidget>(about, name);
}

TEST_F(AboutTest, SystemInfoShowsMessage204)
{
    frmAbout about;
    about.show();
    QTest::mouseClick(Control<QPushButton>(about, "cmdSysInfo"), Qt::LeftButton);
    EXPECT_EQ(hooks.messages, QStringList{GetMessageText(204)});
    EXPECT_TRUE(hooks.urls.empty());
    EXPECT_TRUE(about.isVisible());
    QTest::mouseClick(Control<QPushButton>(about, "cmdOK"), Qt::LeftButton);
    EXPECT_FALSE(about.isVisible());
}

TEST_F(AboutTest, LinksOpenMailAndTheWebPageAfterClosing)
{
    frmAbout about;
    about.show();
    QTest::mouseClick(Control<QLabel>(about, "MailtoVelmora"), Qt::LeftButton);
    ASSERT_EQ(hooks.urls.size(), 1u);
    EXPECT_EQ(hooks.urls[0], QUrl(QStringLiteral("mailto:support@velmora.example")));
    EXPECT_TRUE(about.isVisible());

    // Starts as true, so the check below fails both when the dialog is still visible at the
    // opening and when the hook is not called at all.
    bool visibleWhenOpened = true;
    // Replaces the recording hook with one that also looks at the dialog at the moment of the
    // call. The mail link left the dialog open; the web link has to close it first and open the
    // page afterwards.
    UiHooks().OpenUrl = [&](const QUrl& url) {
        visibleWhenOpened = about.isVisible();
        hooks.urls.push_back(url);
        return true;
    };
    auto* link = Control<QLabel>(about, "URLvelmora");
    QTest::mouseClick(link, Qt::LeftButton);
    ASSERT_EQ(hooks.urls.size(), 2u);
    EXPECT_EQ(hooks.urls[1], QUrl(MakerWebPage()));
    EXPECT_FALSE(visibleWhenOpened);
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0, 0, 128));
}

TEST_F(AboutTest, TheLinkUnderTheMouseIsUnderlined)
{
    frmAbout about;
    about.show();
    auto* mail = Control<QLabel>(about, "MailtoVelmora");
    auto* web = Control<QLabel>(about, "URLvelmora");
    QTest::mouseMove(mail, QPoint(2, 2));
    EXPECT_TRUE(mail->font().underline());
    EXPECT_FALSE(web->font().underline());
    QTest::mouseMove(web, QPoint(2, 2));
    EXPECT_TRUE(web->font().underline());

    // A move over the form itself, outside both labels. It is sent straight to the form, and has
    // to clear the underline of the link left last.
    QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), about.mapToGlobal(QPointF(1, 1)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&about, &move);
    EXPECT_FALSE(mail->font().underline());
    EXPECT_FALSE(web->font().underline());
}

TEST(GotoDownloadTest, InvitesAndOpensTheDownloadPage)
{
    ShellTestHooks hooks;
    frmGotoDownload dialog;
    EXPECT_EQ(dialog.objectName(), QStringLiteral("frmGotoDownload"));
    EXPECT_EQ(Control<QPushButton>(dialog, "cmdGotoDownload")->text(),
              QStringLiteral("Go to Download Site"));
    const QString invitation = Control<QLabel>(dialog, "labGotoDownload")->text();
    // One line break, so the invitation has two lines whatever its wording.
    EXPECT_EQ(invitation.count(QLatin1Char('\n')), 1);
    Control<QLabel>(dialog, "Picture1");

    dialog.show();
    QTest::mouseClick(Control<QPushButton>(dialog, "cmdGotoDownload"), Qt::LeftButton);
    ASSERT_EQ(hooks.urls.size(), 1u);
    EXPECT_EQ(hooks.urls[0], QUrl(MakerDownloadPage()));
    EXPECT_FALSE(dialog.isVisible());
}

} // namespace
