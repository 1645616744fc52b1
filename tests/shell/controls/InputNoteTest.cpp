// The note beside a box that could not read its text: its wording, where it stands (never over
// the control being typed into nor over another note, in a scrolling form's body, beside a window
// that keeps its size), and when it goes.
#include "shell/controls/InputNote.h"

#include "shell/services/ScreenFit.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <vector>

using namespace kv;

namespace {

QRect NoteRect(QWidget& window, const QWidget* box)
{
    for (QLabel* label : window.findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (label->isVisible() && label->text() == ShownInputNote(box))
            return label->geometry();
    }
    return {};
}

QRect RectIn(QWidget& window, const QWidget* box)
{
    return QRect(box->mapTo(&window, QPoint(0, 0)), box->size());
}

} // namespace

TEST(InputNote, NamesTheTextAndTheFormExpected)
{
    EXPECT_EQ(RefusedTextNote(QStringLiteral(" 12a "), QStringLiteral("an amount"),
                              QStringLiteral("Expected form: 1234.56 or 1,234.56")),
              QStringLiteral("Cannot read \u201c12a\u201d as an amount.\n"
                             "Expected form: 1234.56 or 1,234.56"));
    EXPECT_EQ(RefusedTextNote(QString(), QStringLiteral("an amount"), QString()),
              QStringLiteral("The box holds no text to read as an amount."));
    const QString long50 = QString(50, QLatin1Char('x'));
    EXPECT_EQ(RefusedTextNote(long50, QStringLiteral("a date"), QString()),
              QStringLiteral("Cannot read \u201c") + QString(39, QLatin1Char('x')) + QChar(0x2026) +
                  QStringLiteral("\u201d as a date."));
}

TEST(InputNote, StandsClearOfTheFocusAndOfOtherNotesAndGoesWhenTheBoxIsEntered)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setSpacing(0);
    QLineEdit* boxes[4];
    for (QLineEdit*& box : boxes) {
        box = new QLineEdit(&window);
        layout->addWidget(box);
    }
    layout->addStretch(1);
    boxes[0]->setObjectName(QStringLiteral("ctlAmount"));
    window.resize(300, 400);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // The box right under the refused one has the focus: the note does not cover it.
    boxes[1]->setFocus();
    ShowInputNote(boxes[0], QStringLiteral("Cannot read \u201c12a\u201d as an amount.\nExpected "
                                           "form: 1234.56 or 1,234.56"));
    const QRect first = NoteRect(window, boxes[0]);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_FALSE(first.intersects(RectIn(window, boxes[1])));
    EXPECT_GT(first.top(), RectIn(window, boxes[0]).top());
    EXPECT_TRUE(window.findChild<QLabel*>(QStringLiteral("ctlAmountNote"))
                    ->testAttribute(Qt::WA_TransparentForMouseEvents));

    // A second note does not cover the first, and both move out of the way of the focus.
    ShowInputNote(boxes[2], QStringLiteral("Cannot read \u201cx\u201d as a date."));
    boxes[3]->setFocus();
    QApplication::processEvents();
    const QRect second = NoteRect(window, boxes[2]);
    EXPECT_FALSE(second.intersects(NoteRect(window, boxes[0])));
    for (const QWidget* box : {boxes[0], boxes[2]})
        EXPECT_FALSE(NoteRect(window, box).intersects(RectIn(window, boxes[3])));

    // Back in its box, the note steps aside; shown again, it is one note, not two.
    boxes[0]->setFocus();
    EXPECT_TRUE(ShownInputNote(boxes[0]).isEmpty());
    ShowInputNote(boxes[0], QStringLiteral("again"));
    EXPECT_EQ(ShownInputNote(boxes[0]), QStringLiteral("again"));
    EXPECT_EQ(window.findChildren<QLabel*>(QStringLiteral("ctlAmountNote")).size(), 1);
    HideInputNote(boxes[0]);
    EXPECT_TRUE(ShownInputNote(boxes[0]).isEmpty());
}

// A form whose controls scroll on a small screen: its notes live in the scrolling body, so that
// the window and the scrolling area keep their sizes; a note with no free place lengthens the
// body and is scrolled into sight; the notes shown before stay, clear of each other.
TEST(InputNote, InAScrollingFormLengthensTheBodyNotTheWindow)
{
    QWidget form;
    QWidget* body = ScrollingFormBody(&form);
    auto* layout = new QVBoxLayout(body);
    layout->setSpacing(0);
    std::vector<QLineEdit*> boxes;
    for (int i = 0; i < 12; ++i) {
        boxes.push_back(new QLineEdit(body));
        boxes.back()->setObjectName(QStringLiteral("box%1").arg(i));
        layout->addWidget(boxes.back());
    }
    form.resize(260, 160);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    auto* area = form.findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    const QRect place = form.geometry();
    const QSize areaSize = area->size();
    const QString text =
        QStringLiteral("This box keeps 65,000 characters.\nOf the 70,000 characters "
                       "put in, the first 65,000 were taken.");

    for (QLineEdit* box : {boxes[0], boxes[11], boxes[5]}) {
        box->setFocus();
        ShowInputNote(box, text);
        QApplication::processEvents();
        const std::string name = box->objectName().toStdString();
        EXPECT_EQ(form.geometry(), place) << name;
        EXPECT_EQ(area->size(), areaSize) << name;
        auto* note = body->findChild<QLabel*>(box->objectName() + QStringLiteral("Note"));
        ASSERT_NE(note, nullptr) << name;
        EXPECT_EQ(note->parentWidget(), body) << name;
        EXPECT_EQ(ShownInputNote(box), text) << name;
        const QRect inView(note->mapTo(area->viewport(), QPoint(0, 0)), note->size());
        EXPECT_TRUE(area->viewport()->rect().contains(inView)) << name << ": out of sight";
        for (const QLineEdit* other : boxes)
            EXPECT_FALSE(note->geometry().intersects(other->geometry()))
                << name << " covers " << other->objectName().toStdString();
    }
    boxes[1]->setFocus();
    QApplication::processEvents();
    std::vector<QRect> notes;
    for (QLineEdit* box : {boxes[0], boxes[11], boxes[5]}) {
        EXPECT_EQ(ShownInputNote(box), text) << box->objectName().toStdString();
        notes.push_back(
            body->findChild<QLabel*>(box->objectName() + QStringLiteral("Note"))->geometry());
    }
    for (std::size_t i = 0; i < notes.size(); ++i)
        for (std::size_t j = i + 1; j < notes.size(); ++j)
            EXPECT_FALSE(notes[i].intersects(notes[j])) << i << " and " << j;
}

// A window that covers a control of another (the diary's pop-up editor) keeps its place and size:
// its notes stand beside it on the screen, windows of their own, and step away while another
// window is the active one.
TEST(InputNote, BesideAWindowThatKeepsItsPlaceAndSize)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Popup {
        QWidget window{nullptr, Qt::Dialog | Qt::FramelessWindowHint};
        QPlainTextEdit* text = new QPlainTextEdit(&window);
        QPushButton* ok = new QPushButton(QStringLiteral("OK"), &window);

        explicit Popup(const QPoint& corner)
        {
            text->setObjectName(QStringLiteral("txt"));
            auto* layout = new QVBoxLayout(&window);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(text);
            layout->addWidget(ok);
            ShowNotesBeside(&window);
            window.setGeometry(QRect(corner, QSize(216, 120)));
            window.show();
            window.activateWindow();
        }
    };
    const QString note = QStringLiteral("This box keeps 65,000 characters (a line break counts as "
                                        "two).\nOf the 70,000 characters put in, the first 65,000 "
                                        "were taken and the last 5,000 left out.");

    // At the screen's foot, at its top, at its right edge.
    for (const QPoint corner : {QPoint(100, screen.bottom() - 130), QPoint(100, screen.top() + 10),
                                QPoint(screen.right() - 220, screen.center().y())}) {
        Popup popup(corner);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&popup.window));
        const QRect place = popup.window.geometry();
        popup.text->setFocus();
        ShowInputNote(popup.text, note);
        QApplication::processEvents();
        EXPECT_EQ(popup.window.geometry(), place);
        EXPECT_EQ(ShownInputNote(popup.text), note);
        auto* label = popup.window.findChild<QLabel*>(QStringLiteral("txtNote"));
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->isWindow());
        EXPECT_TRUE(screen.contains(label->geometry())) << corner.x() << "," << corner.y();
        EXPECT_FALSE(label->geometry().intersects(place)) << corner.x() << "," << corner.y();
    }

    // Another window in front: the note steps away, and comes back with its window; it goes with
    // its window.
    Popup popup(QPoint(100, 100));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&popup.window));
    popup.ok->setFocus();
    ShowInputNote(popup.text, note);
    QWidget question;
    question.setGeometry(screen.center().x(), screen.center().y(), 100, 60);
    question.show();
    question.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&question));
    EXPECT_TRUE(ShownInputNote(popup.text).isEmpty());
    popup.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&popup.window));
    EXPECT_EQ(ShownInputNote(popup.text), note);
    popup.window.hide();
    EXPECT_TRUE(ShownInputNote(popup.text).isEmpty());
}
