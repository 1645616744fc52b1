// The memo window on a real keyed database: the list by category, the pad, adding through the
// protected subject prompt and the memo dialog, editing, deleting and the keys.
#include "NoteDialogFixture.h"
#include "notes/records/MemoRecord.h"
#include "notes/records/NoteStores.h"
#include "notes/view/MemoModule.h"
#include "notes/view/frmNotepad.h"
#include "records/RecordSearch.h"
#include "shell/services/Twips.h"
#include "storage/Session.h"
#include "storage/Wipe.h"
#include "support/FreedTexts.h"
#include "support/Screenshot.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <map>
#include <memory>
#include <tuple>

using namespace kv;
using namespace kvtest;

namespace {

class MemoWindow : public NoteDialogTest {
protected:
    MemoWindow()
    {
        WipeRecordCache();
        EXPECT_EQ(SaveCategory(QStringLiteral("Home;1;Work;2"), MemoSectionCode, 0), 0);
    }

    std::int32_t Add(const QString& subject, int category = 0, bool isPrivate = false,
                     std::uint8_t owner = 0xFF)
    {
        MemoRecord memo = NewMemoDefaults(owner == 0xFF ? Session().CurrentUser.Number : owner,
                                          category, QDateTime::currentDateTime());
        memo.Subject = subject;
        memo.Memo = subject + QStringLiteral(" text");
        memo.Private = isPrivate;
        const std::uint8_t saver = owner == 0xFF ? Session().CurrentUser.Number : owner;
        EXPECT_TRUE(
            SaveMemo(Session().CurrentDatabase, memo, saver, QDateTime::currentDateTime()).ok());
        return memo.Key;
    }

    static QStringList ListTexts(frmNotepad& window)
    {
        QStringList texts;
        const QAbstractItemModel* model = Child<QListView>(window, "ListSelect")->model();
        for (int i = 0; i < model->rowCount(); ++i)
            texts << model->index(i, 0).data().toString();
        return texts;
    }
    static QString Selected(frmNotepad& window)
    {
        return Child<QListView>(window, "ListSelect")->currentIndex().data().toString();
    }
    static bool Shown(frmNotepad& window, const char* name)
    {
        return !Child<QWidget>(window, name)->isHidden();
    }
    static void Filter(frmNotepad& window, int id)
    {
        QComboBox* filter = window.CategoryFilter();
        filter->setCurrentIndex(filter->findData(id));
    }

    // Answers the protected subject prompt, once it is in front, with the text (Cancel when
    // empty).
    static void AnswerSubject(const QString& text)
    {
        QTimer::singleShot(0, [text] {
            auto* prompt = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(prompt, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowActive(prompt));
            if (text.isEmpty()) {
                Click(*prompt, "cmdCancel");
                return;
            }
            Type(*prompt, "txtInput", text);
            Click(*prompt, "cmdOK");
        });
    }
    // The memo dialog's script: text typed under protected entry, the category chosen, OK.
    std::function<void(QDialog&)> TypeMemo(const QString& text, std::optional<int> category = {},
                                           bool ok = true)
    {
        return [text, category, ok](QDialog& dialog) {
            ASSERT_TRUE(Activate(dialog));
            Type(dialog, "ctlNote", text);
            if (category) {
                auto* combo = Child<QComboBox>(dialog, "ctlCategory");
                combo->setCurrentIndex(combo->findData(*category));
            }
            Click(dialog, ok ? "cmdOK" : "cmdEsc");
        };
    }
};

} // namespace

TEST_F(MemoWindow, ListsTheFilterCategorySortedAndShowsTheFirstMemo)
{
    Add(QStringLiteral("zebra"), 1);
    Add(QStringLiteral("Apple"), 1);
    Add(QStringLiteral("Bank"), 2);
    Session().UserSettings.CatShow = 1;
    Session().UserSettings.MemoCategory = 1;
    auto owned = std::make_unique<frmNotepad>();
    frmNotepad& window = *owned;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Memo"));
    EXPECT_EQ(Child<QPushButton>(window, "cmdAdd")->text(), QStringLiteral("New"));
    EXPECT_EQ(ListTexts(window), (QStringList{"Apple", "zebra"})) << "sorted without case";
    EXPECT_EQ(Selected(window), QStringLiteral("Apple"));
    EXPECT_EQ(TextOf(window, "txtSubject"), QStringLiteral("Apple"));
    EXPECT_EQ(TextOf(window, "txtInput"), QStringLiteral("Apple text"));
    EXPECT_TRUE(Child<QLabel>(window, "ctlDateCreated")->text().startsWith("Date created: "));
    EXPECT_EQ(Child<QComboBox>(window, "cboCategory")->currentData().toInt(), 1);
    EXPECT_TRUE(Shown(window, "padFrame"));
    EXPECT_TRUE(Shown(window, "cmdEdit"));

    Filter(window, -1);
    EXPECT_EQ(ListTexts(window), (QStringList{"Apple", "Bank", "zebra"}));
    Filter(window, 0);
    EXPECT_TRUE(ListTexts(window).isEmpty());
    EXPECT_FALSE(Shown(window, "padFrame"));
    EXPECT_FALSE(Shown(window, "cmdDelete"));
    EXPECT_FALSE(Shown(window, "cmdEdit"));

    // The filter outlives the window.
    owned.reset();
    EXPECT_EQ(Session().UserSettings.MemoCategory, 0);
}

TEST_F(MemoWindow, PrivateMemosShowOnlyWhilePrivateRecordsAre)
{
    Add(QStringLiteral("Open"));
    Add(QStringLiteral("Secret"), 0, true);
    Session().ShowPrivate = false;
    frmNotepad window;
    EXPECT_EQ(ListTexts(window), QStringList{"Open"});
    Session().ShowPrivate = true;
    window.PrivateRecordsSwitched();
    EXPECT_EQ(ListTexts(window), (QStringList{"Open", "Secret"}));
    EXPECT_EQ(Selected(window), QStringLiteral("Open"));
}

TEST_F(MemoWindow, AddAsksTheSubjectStoresTheDialogAndSelectsTheNewMemo)
{
    Add(QStringLiteral("Bank"), 2);
    Session().UserSettings.CatShow = 1;
    Session().UserSettings.MemoCategory = 2;
    frmNotepad window;
    // Filter on Work, the new memo goes to Home: the filter follows it.
    scripts.push_back(TypeMemo(QStringLiteral("caf\u00E9 "), 1));
    AnswerSubject(QStringLiteral("Groceries"));
    window.cmdAdd_Click();
    EXPECT_EQ(window.CategoryFilter()->currentData().toInt(), 1);
    EXPECT_EQ(ListTexts(window), QStringList{"Groceries"});
    EXPECT_EQ(Selected(window), QStringLiteral("Groceries"));
    EXPECT_EQ(TextOf(window, "txtInput"), QStringLiteral("caf\u00E9 "));

    // Back after a restart, from the file itself.
    WipeRecordCache();
    MemoRecord stored;
    ASSERT_EQ(LoadMemo(Session().CurrentDatabase, window.CurrentMemo().Key, stored),
              NoteLoad::Loaded);
    EXPECT_EQ(stored.Subject, QStringLiteral("Groceries"));
    EXPECT_EQ(stored.Category, 1);
}

TEST_F(MemoWindow, AnAddLeftWithEscOrWithoutSubjectStoresNothing)
{
    Add(QStringLiteral("Bank"));
    frmNotepad window;
    // Cancel at the subject: no dialog at all.
    AnswerSubject(QString());
    window.cmdAdd_Click();
    // Esc after typing, "Discard changes?" answered Yes.
    shell.answers = {MessageAnswer::Yes};
    scripts.push_back(TypeMemo(QStringLiteral("draft"), std::nullopt, false));
    AnswerSubject(QStringLiteral("Draft"));
    window.cmdAdd_Click();
    EXPECT_EQ(Messages(), QStringList{GetMessageText(20) + "\r\n\r\n   Draft"});
    EXPECT_EQ(CountRows(path, QStringLiteral("fSec=14")), 1);
    EXPECT_EQ(ListTexts(window), QStringList{"Bank"});
    EXPECT_TRUE(Shown(window, "padFrame")) << "the memo shown before comes back";
    EXPECT_EQ(TextOf(window, "txtSubject"), QStringLiteral("Bank"));
}

// Return in a subject prompt left empty, or holding blanks alone, says the subject is needed and
// asks again, without opening the memo's editor; a subject then typed goes on to the memo, Cancel
// at the next prompt stores nothing.
TEST_F(MemoWindow, AnEmptyOrBlankSubjectIsAskedForAgainWithAWord)
{
    Add(QStringLiteral("Bank"));
    frmNotepad window;
    const auto typedThen = [](const QString& typed, std::function<void(QDialog&)> next) {
        QTimer::singleShot(0, [typed, next] {
            auto* prompt = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(prompt, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowActive(prompt));
            // The next prompt is a new one, in front once this one is gone.
            QTimer::singleShot(0, [next] {
                auto* again = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                ASSERT_NE(again, nullptr);
                ASSERT_TRUE(QTest::qWaitForWindowActive(again));
                next(*again);
            });
            Type(*prompt, "txtInput", typed);
            QTest::keyClick(Child<QLineEdit>(*prompt, "txtInput"), Qt::Key_Return);
        });
    };
    const QString needed =
        QStringLiteral("A memo needs a subject: type one, or leave with Cancel.");
    int rows = 1;
    QStringList listed{"Bank"};
    for (const QString& blank :
         {QString(), QStringLiteral("   "), QStringLiteral(" \u00a0\u3000 ")}) {
        SCOPED_TRACE(blank.toStdString());
        shell.messages.clear();
        // No script: an editor opened for the blank subject fails the test.
        typedThen(blank, [](QDialog& prompt) { Click(prompt, "cmdCancel"); });
        window.cmdAdd_Click();
        EXPECT_EQ(Messages(), QStringList{needed});
        EXPECT_EQ(CountRows(path, QStringLiteral("fSec=14")), rows);

        shell.messages.clear();
        const QString subject = QStringLiteral("Groceries %1").arg(rows);
        scripts.push_back(TypeMemo(QStringLiteral("list")));
        typedThen(blank, [subject](QDialog& prompt) {
            Type(prompt, "txtInput", subject);
            Click(prompt, "cmdOK");
        });
        window.cmdAdd_Click();
        EXPECT_EQ(Messages(), QStringList{needed});
        EXPECT_EQ(CountRows(path, QStringLiteral("fSec=14")), ++rows);
        listed << subject;
        EXPECT_EQ(ListTexts(window), listed);
    }
}

TEST_F(MemoWindow, ANewPrivateMemoWhilePrivateIsHiddenIsStoredButNotListed)
{
    Add(QStringLiteral("Bank"));
    Session().ShowPrivate = false;
    frmNotepad window;
    scripts.push_back([](QDialog& dialog) {
        Click(dialog, "ctlPrivate");
        Click(dialog, "cmdOK");
    });
    AnswerSubject(QStringLiteral("Hidden"));
    window.cmdAdd_Click();
    EXPECT_EQ(CountRows(path, QStringLiteral("fSec=14")), 2);
    EXPECT_EQ(ListTexts(window), QStringList{"Bank"});
    EXPECT_EQ(Selected(window), QStringLiteral("Bank"));
}

TEST_F(MemoWindow, EditIntoAnotherCategoryMovesTheFilterWithTheMemo)
{
    Add(QStringLiteral("Bank"), 2);
    Add(QStringLiteral("Car"), 2);
    Session().UserSettings.CatShow = 1;
    Session().UserSettings.MemoCategory = 2;
    frmNotepad window;
    auto* list = Child<QListView>(window, "ListSelect");
    list->setCurrentIndex(list->model()->index(1, 0));
    scripts.push_back(TypeMemo(QStringLiteral("tyres "), 1));
    window.cmdEdit_Click();
    EXPECT_EQ(window.CategoryFilter()->currentData().toInt(), 1);
    EXPECT_EQ(ListTexts(window), QStringList{"Car"});
    EXPECT_EQ(Selected(window), QStringLiteral("Car"));
    EXPECT_EQ(TextOf(window, "txtInput"), QStringLiteral("tyres Car text"));

    // Left without a change: nothing is written.
    const auto cipher = [&] {
        Recordset rs = Session().CurrentDatabase.OpenRecordset(
            QStringLiteral("SELECT fEtx FROM tt WHERE fPK=?"), dbOpenSnapshot,
            {DbValue(window.CurrentMemo().Key)});
        return rs.Value(0).AsBytes();
    };
    const ByteString before = cipher();
    scripts.push_back([](QDialog& dialog) { Click(dialog, "cmdOK"); });
    window.cmdEdit_Click();
    EXPECT_EQ(cipher(), before);
}

TEST_F(MemoWindow, DeleteAsksWithTheSubjectAndLeavesTheListWithoutSelection)
{
    Add(QStringLiteral("Bank"));
    Add(QStringLiteral("Car"));
    frmNotepad window;
    window.cmdDelete_Click(); // answered Cancel
    EXPECT_EQ(Messages(), QStringList{GetMessageText(27) + " \r\n\r\n   Bank"});
    EXPECT_EQ(ListTexts(window).size(), 2);

    shell.answers = {MessageAnswer::Ok};
    window.cmdDelete_Click();
    EXPECT_EQ(ListTexts(window), QStringList{"Car"});
    EXPECT_FALSE(Child<QListView>(window, "ListSelect")->currentIndex().isValid());
    EXPECT_EQ(TextOf(window, "txtSubject"), QStringLiteral("Car")) << "the pad shows the first";

    shell.answers = {MessageAnswer::Ok};
    window.cmdDelete_Click();
    EXPECT_EQ(CountRows(path, QStringLiteral("fSec=14")), 0);
    EXPECT_FALSE(Shown(window, "padFrame"));
    EXPECT_FALSE(Shown(window, "cmdDelete"));
    EXPECT_FALSE(Shown(window, "cmdEdit"));
}

TEST_F(MemoWindow, DeleteAllTakesEveryUsersMemosAsTheListShowsThemAndSaysHowMany)
{
    Session().ShowPrivate = false;
    Add(QStringLiteral("Bank"), 1);
    Add(QStringLiteral("Car"), 2);
    Add(QStringLiteral("Theirs"), 1, false, 200);
    Add(QStringLiteral("Their secret"), 1, true, 200);
    Add(QStringLiteral("Their car"), 2, false, 200);
    frmNotepad window;
    EXPECT_EQ(ListTexts(window).size(), 4) << "every user's memos are listed";
    // Chosen from the category entry with the filter on all categories: message 80, naming how
    // many memos go; Cancel is the default of both questions.
    shell.answers = {MessageAnswer::Ok, MessageAnswer::Cancel};
    window.mnuMemoDeleteAll(true);
    const QString all =
        QStringLiteral("\r\n\r\n   5 memos of every category and user, private ones included");
    EXPECT_EQ(Messages(), (QStringList{GetMessageText(80) + all, GetMessageText(81) + all}));
    EXPECT_EQ(shell.defaultButtons.size(), 2u);
    for (const auto& [text, button] : shell.defaultButtons)
        EXPECT_EQ(button, MessageAnswer::Cancel) << text.toStdString();
    EXPECT_EQ(CountRows(path, QStringLiteral("fSec=14")), 5) << "Cancel at the second";

    shell.messages.clear();
    Filter(window, 1);
    EXPECT_EQ(ListTexts(window), (QStringList{"Bank", "Theirs"}));
    const QString category = QStringLiteral("\r\n\r\n   3 memos in the category ") +
                             window.CategoryFilter()->currentText().trimmed() +
                             QStringLiteral(", of every user, private ones included");
    shell.answers = {MessageAnswer::Ok, MessageAnswer::Ok};
    window.mnuMemoDeleteAll(true);
    EXPECT_EQ(Messages(),
              (QStringList{GetMessageText(102) + category, GetMessageText(81) + category}));
    EXPECT_TRUE(ListTexts(window).isEmpty());
    EXPECT_EQ(CountRows(path, QStringLiteral("fSec=14")), 2) << "the other category's stay";

    // One category with an empty list: nothing, not even a question.
    shell.messages.clear();
    window.mnuMemoDeleteAll(true);
    EXPECT_TRUE(Messages().isEmpty());

    // All, also with an empty list: every user's memos and memo categories go.
    Filter(window, 0);
    shell.answers = {MessageAnswer::Ok, MessageAnswer::Ok};
    window.mnuMemoDeleteAll(false);
    EXPECT_TRUE(Messages().constFirst().contains(QStringLiteral("   2 memos of every category")));
    EXPECT_EQ(CountRows(path, QStringLiteral("fSec=14")), 0);
    EXPECT_EQ(CountRows(path, QStringLiteral("fSec=10 And fSub=14")), 0);
    EXPECT_EQ(window.CategoryFilter()->count(), 2) << "All and Unfiled";
}

TEST_F(MemoWindow, CtrlKeysActOnlyWhileTheirButtonsAreShown)
{
    frmNotepad window;
    QWidget* list = Child<QWidget>(window, "ListSelect");
    QTest::keyClick(list, Qt::Key_E, Qt::ControlModifier);
    QTest::keyClick(list, Qt::Key_D, Qt::ControlModifier);
    EXPECT_TRUE(Messages().isEmpty());
    AnswerSubject(QString());
    QTest::keyClick(list, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    Add(QStringLiteral("Bank"));
    window.listSelect_Initialize(true);
    QTest::keyClick(list, Qt::Key_D, Qt::ControlModifier); // answered Cancel
    EXPECT_EQ(Messages().size(), 1);
}

TEST_F(MemoWindow, TheCategoryEditorWithoutANewCategorySelectsUnfiled)
{
    Add(QStringLiteral("Loose"));
    frmNotepad window;
    scripts.push_back(CategoryEditor({}));
    window.cmdEditCat_Click();
    EXPECT_EQ(window.CategoryFilter()->currentData().toInt(), 0);
    EXPECT_EQ(ListTexts(window), QStringList{"Loose"});

    scripts.push_back(CategoryEditor({QStringLiteral("Travel")}));
    window.cmdEditCat_Click();
    EXPECT_EQ(window.CategoryFilter()->currentText().trimmed(), QStringLiteral("Travel"));
    EXPECT_TRUE(ListTexts(window).isEmpty());
}

TEST_F(MemoWindow, ASmallWindowKeepsThePadAndTextAtTheirMinimum)
{
    Add(QStringLiteral("Bank"));
    frmNotepad window;
    window.show();
    window.resize(700, TwipsToPixelsY(1500, &window));
    const auto* pad = Child<QWidget>(window, "padFrame");
    EXPECT_EQ(pad->height(), TwipsToPixelsY(300, &window));
    EXPECT_EQ(Child<QWidget>(window, "txtInput")->height(), TwipsToPixelsY(600, &window));
    window.resize(1200, 800);
    EXPECT_NEAR(pad->geometry().right() + 1, 1200, 1);
    EXPECT_NEAR(pad->geometry().bottom() + 1, 800, 1);
}

// The list is as wide as its subjects need (within two fifths of the window), shows no sideways
// scroll bar, and the pad takes the rest of the window's width.
TEST_F(MemoWindow, TheListWidensForItsSubjectsAndThePadFillsTheWindow)
{
    const QString subject =
        QStringLiteral("Quarterly figures for the tenants' association, second draft");
    Add(subject);
    Add(QStringLiteral("Bank"));
    frmNotepad window;
    window.resize(1600, 1000);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* list = Child<QListView>(window, "ListSelect");
    EXPECT_GT(list->viewport()->width(), QFontMetrics(list->font()).horizontalAdvance(subject));
    EXPECT_LE(list->width(), 1600 * 2 / 5 + 2);
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    QWidget* pad = Child<QWidget>(window, "padFrame");
    EXPECT_GT(pad->x(), list->geometry().right());
    EXPECT_GE(pad->geometry().right(), 1600 - 20);
    SaveScreenshot(window, QStringLiteral("frmNotepad"));
}

// The creation and change dates under the text never cover each other, whatever the locale
// makes of them, at the window's first size inside the main window and at a large one; each
// stays inside the pad, below the text.
TEST_F(MemoWindow, TheTwoDatesUnderTheTextNeverOverlap)
{
    Add(QStringLiteral("Bank"));
    const QLocale before;
    const char* locales[] = {"C", "en_US", "de_DE"};
    const QSize sizes[] = {QSize(800, 460), QSize(1600, 1000)};
    for (const char* name : locales) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        for (const QSize& size : sizes) {
            frmNotepad window;
            window.resize(size);
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            const auto* created = Child<QLabel>(window, "ctlDateCreated");
            const auto* modified = Child<QLabel>(window, "ctlLastModified");
            const auto* text = Child<QWidget>(window, "txtInput");
            const auto* pad = Child<QWidget>(window, "padFrame");
            const std::string where = std::string(name) + " " + std::to_string(size.width());
            ASSERT_FALSE(created->text().isEmpty()) << where;
            EXPECT_FALSE(created->geometry().intersects(modified->geometry())) << where;
            for (const QLabel* date : {created, modified}) {
                EXPECT_GE(date->width(), date->sizeHint().width()) << where;
                EXPECT_GT(date->y(), text->geometry().bottom()) << where;
                EXPECT_LE(date->geometry().right(), pad->width()) << where;
                EXPECT_LE(date->geometry().bottom(), pad->height()) << where;
            }
            if (size.width() == 800)
                SaveScreenshot(window,
                               QStringLiteral("frmNotepad-dates-") + QString::fromLatin1(name));
        }
    }
    QLocale::setDefault(before);
}

// Memos of the same text (without regard to case) stand in the list newest key first, as an
// item list sorted while it was filled in key order put them; each row shows its own memo. The
// pad's category list is the catalogue with the unfiled entry, without "All".
TEST_F(MemoWindow, EqualSubjectsKeepTheirOrderAndEachRowShowsItsMemo)
{
    std::vector<std::int32_t> bKeys;
    bKeys.push_back(Add(QStringLiteral("b")));
    bKeys.push_back(Add(QStringLiteral("B")));
    const std::int32_t aKey = Add(QStringLiteral("a"));
    bKeys.push_back(Add(QStringLiteral("b")));
    std::sort(bKeys.begin(), bKeys.end(), std::greater<>());
    Session().UserSettings.CatShow = 0;
    frmNotepad window;

    const std::vector<std::int32_t> expected{aKey, bKeys[0], bKeys[1], bKeys[2]};
    auto* list = Child<QListView>(window, "ListSelect");
    ASSERT_EQ(list->model()->rowCount(), 4);
    for (int row = 0; row < 4; ++row) {
        list->setCurrentIndex(list->model()->index(row, 0));
        EXPECT_EQ(window.CurrentMemo().Key, expected[static_cast<std::size_t>(row)]) << row;
        EXPECT_EQ(TextOf(window, "txtSubject"), Selected(window)) << row;
    }

    auto* pad = Child<QComboBox>(window, "cboCategory");
    QStringList entries;
    for (int i = 0; i < pad->count(); ++i)
        entries << pad->itemText(i) + QLatin1Char('=') + pad->itemData(i).toString();
    EXPECT_EQ(entries, (QStringList{"Home=1", "Work=2", "< Unfiled >=0"}));
}

// Whatever script a subject is in, the list widens until it shows it whole; subjects that all
// fit leave the list at its designed width.
TEST_F(MemoWindow, TheListWidensForLongSubjectsInAnyScript)
{
    const struct {
        QString subject;
        bool widens;
    } cases[] = {
        {QStringLiteral("Quarterly figures for the tenants' association, second draft"), true},
        {QStringLiteral("\u56DB\u534A\u671F\u306E\u6570\u5B57\u3068\u501F\u5BB6\u4EBA\u7D44\u5408"
                        "\u306E\u7B2C\u4E8C\u7A3F\u3068\u5BB6\u8CC3\u306E\u6539\u5B9A"),
         true},
        {QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"), true},
        {QStringLiteral("Bank"), false},
    };
    for (const auto& c : cases) {
        WipeRecordCache();
        DeleteAllMemos(Session().CurrentDatabase, std::nullopt);
        EXPECT_EQ(SaveCategory(QStringLiteral("Home;1;Work;2"), MemoSectionCode, 0), 0);
        for (int i = 0; i < 50; ++i)
            Add(QStringLiteral("Memo %1").arg(i));
        Add(c.subject);
        frmNotepad window;
        window.resize(1600, 1000);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        auto* list = Child<QListView>(window, "ListSelect");
        const int advance = QFontMetrics(list->font()).horizontalAdvance(c.subject);
        EXPECT_GT(list->viewport()->width(), advance) << c.subject.toStdString();
        if (!c.widens) {
            EXPECT_NEAR(list->width(), TwipsToPixelsX(3150, &window), 1) << c.subject.toStdString();
        }
    }
}

namespace {

// A text of that many characters, of every part of Windows-1252, line breaks and tabs among them.
QString Filler(int length)
{
    const QString words =
        QStringLiteral("Caf\u00E9 \u20AC 12,50 \u2013 \u0160\u017E\u0178 "
                       "\u00C6\u00D8 \u2026\u2020 \u201Cquoted\u201D\r\nline\tend ");
    QString text;
    while (text.size() < length)
        text += words;
    text.truncate(length);
    return text;
}

// Memos whose texts run far past what their list entries show.
class MemoTexts : public MemoWindow {
protected:
    std::int32_t AddText(const QString& subject, const QString& text)
    {
        MemoRecord memo =
            NewMemoDefaults(Session().CurrentUser.Number, 0, QDateTime::currentDateTime());
        memo.Subject = subject;
        memo.Memo = text;
        EXPECT_TRUE(SaveMemo(Session().CurrentDatabase, memo, Session().CurrentUser.Number,
                             QDateTime::currentDateTime())
                        .ok());
        return memo.Key;
    }

    // The search's hits by key, each with its texts that are not empty joined (subject|text);
    // with keep false only their keys, and no text copied.
    static std::map<std::int32_t, QString> Search(const QString& text, bool keep = true)
    {
        SearchQuery query;
        query.Text = text;
        query.ShowPrivate = true;
        std::map<std::int32_t, QString> hits;
        MemoModule module;
        module.SearchRecords(SearchVisitor(query, [&](SearchCandidate& candidate) {
            hits[candidate.Key] =
                keep ? QStringList(candidate.Texts.begin(), candidate.Texts.end()).join(u'|')
                     : QString();
            WipeCandidate(candidate);
            return true;
        }));
        return hits;
    }
    static QStringList ListedTexts()
    {
        QStringList texts;
        for (const NoteListEntry& entry : ListMemos(Session().CurrentDatabase, -1))
            texts << entry.Text;
        texts.sort();
        return texts;
    }
};

} // namespace

// The list decodes no more of a memo than its entry; the pad still shows each memo whole.
TEST_F(MemoTexts, ThePadShowsTheWholeTextOfAMemoTheListReadInPart)
{
    const QString body = QStringLiteral("  Shopping for the week\r\n") + Filler(3000);
    const QString other = Filler(5000) + QStringLiteral("\r\nthe end");
    const std::int32_t untitled = AddText(QString(), body);
    const std::int32_t titled = AddText(QStringLiteral("Plans"), other);
    WipeRecordCache();
    Session().UserSettings.CatShow = 0;
    frmNotepad window;
    EXPECT_EQ(ListTexts(window), (QStringList{"Plans", "Shopping for the week"}));
    for (const auto& [key, subject, text] : {std::tuple{titled, QStringLiteral("Plans"), other},
                                             std::tuple{untitled, QString(), body}}) {
        window.ShowSearchHit(key, 0);
        EXPECT_EQ(window.CurrentMemo().Key, key);
        EXPECT_EQ(TextOf(window, "txtSubject"), subject);
        // The pad breaks its lines as the text control does.
        EXPECT_EQ(TextOf(window, "txtInput"),
                  QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        EXPECT_EQ(window.CurrentMemo().Memo, text);
    }
    // The cache kept what the list shows of them, and nothing of the text beside a subject.
    const std::optional<CachedRecord<MemoRecord>> listed = MemoCache().Find(untitled);
    ASSERT_TRUE(listed.has_value());
    EXPECT_FALSE(listed->Whole);
    EXPECT_EQ(listed->Value.Memo,
              QStringLiteral("Shopping for the week\r\n") + Filler(3000).left(40 - 23));
    std::optional<CachedRecord<MemoRecord>> titledRow = MemoCache().Find(titled);
    ASSERT_TRUE(titledRow.has_value());
    EXPECT_TRUE(titledRow->Value.Memo.isEmpty());
    WipeMemo(titledRow->Value);
}

// Words deep in texts the list never decoded are found, in the texts its decrypt took: no
// search decrypts a row again, and the list reads as it did.
TEST_F(MemoTexts, TheSearchFindsWordsInTextsTheListNeverDecoded)
{
    const QString deep = Filler(4000) + QStringLiteral(" a Needle here");
    const std::int32_t titled = AddText(QStringLiteral("Plans"), deep);
    const QString late =
        QStringLiteral("Shopping\r\n") + QString(200, u'x') + QStringLiteral("needle");
    const std::int32_t untitled = AddText(QString(), late);
    AddText(QStringLiteral("Other"), Filler(4000));
    const std::int32_t subjectOnly = AddText(QStringLiteral("needle in the subject"), QString());
    WipeRecordCache();
    const QStringList before = ListedTexts();
    EXPECT_EQ(before, (QStringList{"Other", "Plans", "Shopping", "needle in the subject"}));

    const std::uint64_t listedDecrypts = MemoCache().DecryptCount();
    const std::map<std::int32_t, QString> hits = Search(QStringLiteral("NEEDLE"));
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits.at(titled), QStringLiteral("Plans|") + deep);
    EXPECT_EQ(hits.at(untitled), late);
    EXPECT_EQ(hits.at(subjectOnly), QStringLiteral("needle in the subject"));
    EXPECT_EQ(MemoCache().DecryptCount(), listedDecrypts) << "the list's decrypt took the texts";
    EXPECT_EQ(Search(QStringLiteral("needle")), hits);
    EXPECT_EQ(Search(QStringLiteral("Shopping")).size(), 1u);
    EXPECT_EQ(MemoCache().DecryptCount(), listedDecrypts) << "the next searches read nothing";

    EXPECT_EQ(ListedTexts(), before);
    EXPECT_EQ(MemoCache().DecryptCount(), listedDecrypts);

    // A text edited after the search is found as saved.
    MemoRecord memo;
    ASSERT_EQ(LoadMemo(Session().CurrentDatabase, titled, memo), NoteLoad::Loaded);
    memo.Memo = QStringLiteral("nothing to find");
    ASSERT_TRUE(SaveMemo(Session().CurrentDatabase, memo, Session().CurrentUser.Number,
                         QDateTime::currentDateTime())
                    .ok());
    EXPECT_EQ(Search(QStringLiteral("needle")).size(), 2u);
    EXPECT_EQ(Search(QStringLiteral("to find")).size(), 1u);
}

// Read for the list and then whole by the search, the memos' texts are overwritten wherever the
// cache lets go of them: as the search replaces what the list read, and at the wipe.
TEST_F(MemoTexts, TheCacheLetsGoOfNoTextUnwiped)
{
    if (!FreedTextWatch::Available())
        GTEST_SKIP() << "memory given back cannot be watched in this build";
    for (int i = 0; i < 40; ++i)
        AddText(i % 2 ? QString() : QStringLiteral("Memo %1").arg(i),
                QStringLiteral("mQzV first line %1\r\n").arg(i) + Filler(300) +
                    QStringLiteral(" mQzV deep %1").arg(i));
    WipeRecordCache();
    FreedTextWatch freed("mQzV");
    std::vector<NoteListEntry> entries = ListMemos(Session().CurrentDatabase, -1);
    EXPECT_EQ(entries.size(), 40u);
    for (NoteListEntry& entry : entries)
        WipeString(entry.Text);
    // The query holds no marker: it is no record's text.
    EXPECT_EQ(Search(QStringLiteral("deep"), false).size(), 40u);
    WipeRecordCache();
    EXPECT_EQ(freed.Stop(), std::vector<std::string>());
    EXPECT_EQ(MemoCache().Size(), 0u);
}
