#include "shell/services/ProgramStyle.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleFactory>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

using namespace kv;

namespace {

// A form with the controls the section windows are made of, in a fixed state and size.
std::unique_ptr<QWidget> SampleForm()
{
    auto form = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(form.get());
    auto* calendar = new QCalendarWidget(form.get());
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setSelectedDate(QDate(2016, 6, 8));
    layout->addWidget(calendar);
    layout->addWidget(new QPushButton(QStringLiteral("Today"), form.get()));
    auto* arrow = new QToolButton(form.get());
    arrow->setArrowType(Qt::UpArrow);
    layout->addWidget(arrow);
    auto* combo = new QComboBox(form.get());
    combo->addItem(QStringLiteral("All categories"));
    layout->addWidget(combo);
    layout->addWidget(new QRadioButton(QStringLiteral("Tasks"), form.get()));
    auto* tree = new QTreeWidget(form.get());
    tree->setHeaderLabels({QStringLiteral("P"), QStringLiteral("Due"), QStringLiteral("Task")});
    new QTreeWidgetItem(tree, {QStringLiteral("1"), QStringLiteral("8.6."), QStringLiteral("Ä")});
    layout->addWidget(tree);
    layout->addWidget(new QScrollBar(Qt::Horizontal, form.get()));
    form->resize(420, 640);
    return form;
}

QImage Shot(QWidget& form)
{
    form.show();
    QApplication::processEvents();
    return form.grab().toImage();
}

QIcon PreviousMonthIcon(const QCalendarWidget& calendar)
{
    const auto* button = calendar.findChild<QToolButton*>(QStringLiteral("qt_calendar_prevmonth"));
    return button ? button->icon() : QIcon();
}

// Puts the plain style back, so that the other tests of the program run as they always have.
struct PlainStyleAfterwards {
    QString name = QApplication::style()->name();
    ~PlainStyleAfterwards() { QApplication::setStyle(QStyleFactory::create(name)); }
};

TEST(ProgramStyleTest, PaintsEveryControlAsThePlainStyle)
{
    const PlainStyleAfterwards restore;
    const std::unique_ptr<QWidget> plainForm = SampleForm();
    const QImage plain = Shot(*plainForm);
    InstallProgramStyle();
    ASSERT_NE(dynamic_cast<ProgramStyle*>(QApplication::style()), nullptr);
    InstallProgramStyle(); // a second call keeps the style it finds
    ASSERT_NE(dynamic_cast<ProgramStyle*>(QApplication::style()), nullptr);
    const std::unique_ptr<QWidget> styledForm = SampleForm();
    const QImage styled = Shot(*styledForm);
    ASSERT_FALSE(plain.isNull());
    EXPECT_EQ(styled.size(), plain.size());
    EXPECT_TRUE(styled == plain);
}

TEST(ProgramStyleTest, DateControlsShareArrowsDecodedOnce)
{
    const PlainStyleAfterwards restore;
    const QCalendarWidget plainCalendar;
    const QImage plainArrow = PreviousMonthIcon(plainCalendar).pixmap(16).toImage();
    InstallProgramStyle();
    const QCalendarWidget first;
    const QCalendarWidget second;
    const QIcon arrow = PreviousMonthIcon(first);
    ASSERT_FALSE(arrow.isNull());
    EXPECT_EQ(arrow.cacheKey(), PreviousMonthIcon(second).cacheKey());
    EXPECT_TRUE(arrow.pixmap(16).toImage() == plainArrow);
    // With an option the style may answer otherwise: it is asked each time.
    const QStyleOption option;
    EXPECT_NE(QApplication::style()->standardIcon(QStyle::SP_ArrowLeft, &option).cacheKey(),
              arrow.cacheKey());
    // Another icon theme may have other arrows.
    const QString theme = QIcon::themeName();
    QIcon::setThemeName(QStringLiteral("kelvane-test-theme"));
    const QCalendarWidget themed;
    EXPECT_NE(PreviousMonthIcon(themed).cacheKey(), arrow.cacheKey());
    QIcon::setThemeName(theme);
}

// The title bar's buttons as every sub-window of the main window's area asks for them, with and
// without an application icon set (which the menu button might have followed): the program's
// style hands out one decoded icon per button, painting as the plain style's.
TEST(ProgramStyleTest, SubWindowsShareTitleBarButtonsDecodedOnce)
{
    const PlainStyleAfterwards restore;
    const QStyle::StandardPixmap buttons[] = {
        QStyle::SP_TitleBarMenuButton, QStyle::SP_TitleBarMinButton, QStyle::SP_TitleBarMaxButton,
        QStyle::SP_TitleBarCloseButton, QStyle::SP_TitleBarNormalButton};
    const auto images = [](const QIcon& icon) {
        QList<QImage> out;
        for (const int size : {16, 32})
            for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled})
                out << icon.pixmap(size, mode).toImage();
        return out;
    };
    QMdiArea area;
    auto* sub = area.addSubWindow(new QWidget, Qt::FramelessWindowHint);
    std::vector<QList<QImage>> plain;
    for (const QStyle::StandardPixmap button : buttons)
        plain.push_back(images(QApplication::style()->standardIcon(button, nullptr, sub)));
    InstallProgramStyle();
    QMdiArea programArea;
    auto* first = programArea.addSubWindow(new QWidget, Qt::FramelessWindowHint);
    auto* second = programArea.addSubWindow(new QWidget);
    QPixmap red(32, 32);
    red.fill(Qt::red);
    for (std::size_t i = 0; i < std::size(buttons); ++i) {
        SCOPED_TRACE(static_cast<int>(buttons[i]));
        const QIcon icon = QApplication::style()->standardIcon(buttons[i], nullptr, first);
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(QApplication::style()->standardIcon(buttons[i], nullptr, second).cacheKey(),
                  icon.cacheKey());
        EXPECT_EQ(QApplication::style()->standardIcon(buttons[i]).cacheKey(), icon.cacheKey());
        EXPECT_TRUE(images(icon) == plain[i]);
        // The application's icon does not change what the style draws for the button.
        QApplication::setWindowIcon(QIcon(red));
        const std::unique_ptr<QStyle> plainStyle(QStyleFactory::create(restore.name));
        EXPECT_TRUE(images(plainStyle->standardIcon(buttons[i], nullptr, second)) == plain[i]);
        QApplication::setWindowIcon(QIcon());
    }
}

} // namespace
