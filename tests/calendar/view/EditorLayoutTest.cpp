// The editor's geometry: every control of every recurrence kind inside its container, wide and
// tall enough for its text, and no two controls of the panel on top of each other. With
// KELVANE_SCREENSHOT_DIR set, the editor with a monthly series is also saved as a picture there
// (run under a real display server to look at it).
#include "EditorFixture.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>

using namespace kv;
using namespace kvtest;

namespace {

// The dialog's own controls: named ones, not the parts Qt builds inside a combo or date box.
bool IsOwnControl(const QWidget* widget)
{
    const QString name = widget->objectName();
    return !name.isEmpty() && !name.startsWith(QLatin1String("qt_"));
}

bool TakesText(const QWidget* widget)
{
    return qobject_cast<const QLabel*>(widget) || qobject_cast<const QAbstractButton*>(widget);
}

void ExpectNothingClipped(QWidget& dialog, const std::string& what)
{
    const QList<QWidget*> all = dialog.findChildren<QWidget*>();
    for (QWidget* widget : all) {
        if (!IsOwnControl(widget) || !widget->isVisibleTo(&dialog))
            continue;
        const std::string name = widget->objectName().toStdString() + " (" + what + ")";
        QWidget* parent = widget->parentWidget();
        EXPECT_TRUE(parent->rect().contains(widget->geometry()))
            << name << " lies outside " << parent->objectName().toStdString();
        QSize hint = TakesText(widget) ? widget->sizeHint() : widget->minimumSizeHint();
        // A push button's hint holds the style's smallest button; its text is what must fit.
        if (auto* button = qobject_cast<QPushButton*>(widget))
            hint.setWidth(button->fontMetrics().horizontalAdvance(button->text()) + 8);
        EXPECT_GE(widget->width(), hint.width()) << name;
        EXPECT_GE(widget->height(), std::min(hint.height(), widget->minimumSizeHint().height()))
            << name;
    }
    // Every entry of a list reads whole in the list's own field, not only the one shown.
    for (QComboBox* list : dialog.findChildren<QComboBox*>()) {
        if (!IsOwnControl(list) || !list->isVisibleTo(&dialog))
            continue;
        QStyleOptionComboBox option;
        option.initFrom(list);
        option.editable = list->isEditable();
        const int field =
            list->style()
                ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list)
                .width();
        for (int i = 0; i < list->count(); ++i)
            EXPECT_GE(field, list->fontMetrics().horizontalAdvance(list->itemText(i)))
                << list->objectName().toStdString() << ": " << list->itemText(i).toStdString()
                << " (" << what << ")";
    }
    // Inside the panel nothing covers anything else, but for the number of occurrences, which
    // stands in the blank stretch of its option's caption.
    for (QWidget* container :
         dialog.findChild<QWidget*>(QStringLiteral("RedoArea"))->findChildren<QWidget*>()) {
        if (!IsOwnControl(container) || !container->isVisibleTo(&dialog))
            continue;
        QList<QWidget*> siblings;
        for (QObject* child : container->children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            if (widget && IsOwnControl(widget) && widget->isVisibleTo(&dialog))
                siblings << widget;
        }
        for (qsizetype i = 0; i < siblings.size(); ++i) {
            for (qsizetype j = i + 1; j < siblings.size(); ++j) {
                const QString a = siblings[i]->objectName();
                const QString b = siblings[j]->objectName();
                if ((a == QLatin1String("occ") && b == QLatin1String("RedoEnd_1")) ||
                    (b == QLatin1String("occ") && a == QLatin1String("RedoEnd_1")))
                    continue;
                EXPECT_FALSE(siblings[i]->geometry().intersects(siblings[j]->geometry()))
                    << a.toStdString() << " and " << b.toStdString() << " (" << what << ")";
            }
        }
    }
    auto* after = dialog.findChild<QRadioButton*>(QStringLiteral("RedoEnd_1"));
    auto* occ = dialog.findChild<QLineEdit*>(QStringLiteral("occ"));
    if (occ->isVisibleTo(&dialog)) {
        const QFontMetrics metrics = after->fontMetrics();
        const int textLeft =
            after->x() +
            after->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, after) +
            after->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, after);
        EXPECT_GE(occ->x(), textLeft + metrics.horizontalAdvance(QStringLiteral("after"))) << what;
        EXPECT_LE(occ->geometry().right(),
                  textLeft + metrics.horizontalAdvance(after->text()) -
                      metrics.horizontalAdvance(QStringLiteral("occurrencies")))
            << what;
    }
}

class EditorLayout : public EditorTest {};

} // namespace

TEST_F(EditorLayout, EveryKindFitsItsControls)
{
    struct Kind {
        const char* option;
        const char* variant;
    };
    const Kind kinds[] = {{"Redo_0", nullptr},     {"Redo_1", nullptr},     {"Redo_2", "RedoAlt_0"},
                          {"Redo_2", "RedoAlt_1"}, {"Redo_3", "RedoAlt_0"}, {"Redo_3", "RedoAlt_1"},
                          {"Redo_4", "RedoAlt_0"}, {"Redo_4", "RedoAlt_1"}};
    for (const Kind& kind : kinds) {
        frmEditCalendar& w =
            Open(Selection(Minutes(QDate(2024, 9, 25), 10), Minutes(QDate(2024, 9, 25), 11, 30)));
        SetText("ctlSubject", QStringLiteral("Quarterly review"));
        Click(kind.option);
        if (kind.variant)
            Click(kind.variant);
        w.show();
        w.layout()->activate();
        QCoreApplication::processEvents();
        ExpectNothingClipped(w, std::string(kind.option) + (kind.variant ? kind.variant : ""));
        w.reject();
    }
}

TEST_F(EditorLayout, ScreenshotOfAMonthlySeries)
{
    const QByteArray folder = qgetenv("KELVANE_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "KELVANE_SCREENSHOT_DIR not set";
    const char* variants[] = {"RedoAlt_0", "RedoAlt_1"};
    for (int i = 0; i < 2; ++i) {
        frmEditCalendar& w =
            Open(Selection(Minutes(QDate(2024, 9, 25), 10), Minutes(QDate(2024, 9, 25), 11, 30)));
        SetText("ctlSubject", QStringLiteral("Quarterly review"));
        SetText("ctlLocation", QStringLiteral("Board room, 3rd floor"));
        SetText("ctlNotes", QStringLiteral("Figures of the quarter\nHiring plan"));
        Click("ctlAlarmYN");
        Click("Redo_3");
        Click(variants[i]);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QTest::qWait(200);
        const QString file = QDir(QString::fromLocal8Bit(folder))
                                 .filePath(QStringLiteral("editor-monthly-%1.png").arg(i));
        EXPECT_TRUE(w.grab().save(file)) << file.toStdString();
        w.reject();
    }
}
