#pragma once
// What a shown window cuts or leaves out of reach, as the user would see it on a screen: the
// window's frame off the screen, a control outside the part of its container that is shown (a
// control in a scrolling area counts where the area is), a menu title or toolbar button pushed
// into an overflow menu, and a text that does not fit its control: a label, a button, a check
// box or option, a text box's or date box's text, a drop-down's choice, a frame's title, a tab,
// a list's column heading. The program's controls are those with names of their own (not
// Qt's "qt_..."): their containers are checked on the way up to the window.
#include "shell/controls/InputNote.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSet>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QWidget>
#include <cmath>

namespace kvtest {

namespace windowfit {

// A pixel of slack for rounding.
constexpr int kSlack = 1;
// Room above a window's inner area for the smallest title bar a window system draws.
constexpr int kTitleBarRoom = 20;

inline QString NameOf(const QWidget* widget)
{
    QString name = widget->objectName();
    if (name.isEmpty())
        name = QString::fromLatin1(widget->metaObject()->className());
    return name;
}

// The text as shown, the mnemonic marks taken out.
inline QString ShownText(QString text)
{
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

inline int TextWidth(const QFontMetrics& metrics, const QString& text)
{
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

inline bool IsProgramControl(const QWidget* widget)
{
    const QString name = widget->objectName();
    return !name.isEmpty() && !name.startsWith(QLatin1String("qt_"));
}

// The scroll area whose viewport the widget is, if any: what lies in it is reached by scrolling.
inline const QAbstractScrollArea* ScrollAreaOfViewport(const QWidget* widget)
{
    const auto* area = qobject_cast<const QAbstractScrollArea*>(widget->parentWidget());
    return area && area->viewport() == widget ? area : nullptr;
}

inline void CheckLabel(const QLabel* label, QStringList& problems)
{
    const QString text = label->text();
    if (text.isEmpty() || label->hasScaledContents())
        return;
    const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                      -label->margin(), -label->margin());
    if (label->wordWrap()) {
        const int needed = label->heightForWidth(label->width());
        if (needed > label->height() + kSlack)
            problems << QStringLiteral("%1: text \"%2\" needs %3 px of height, has %4")
                            .arg(NameOf(label), text)
                            .arg(needed)
                            .arg(label->height());
        return;
    }
    int width = 0;
    int height = 0;
    if (label->textFormat() == Qt::RichText ||
        (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
        QTextDocument document;
        document.setDefaultFont(label->font());
        document.setDocumentMargin(0);
        document.setHtml(text);
        width = static_cast<int>(std::ceil(document.idealWidth()));
        height = static_cast<int>(std::ceil(document.size().height()));
    } else {
        const QFontMetrics metrics = label->fontMetrics();
        const QString shown = label->buddy() ? ShownText(text) : text;
        width = TextWidth(metrics, shown) + std::max(0, label->indent());
        height = metrics.height() * static_cast<int>(shown.count(QLatin1Char('\n')) + 1);
    }
    if (width > room.width() + kSlack || height > room.height() + 2 * kSlack)
        problems << QStringLiteral("%1: text \"%2\" needs %3 x %4 px, has %5 x %6")
                        .arg(NameOf(label), text)
                        .arg(width)
                        .arg(height)
                        .arg(room.width())
                        .arg(room.height());
}

inline void CheckButton(const QAbstractButton* button, QStringList& problems)
{
    const QString text = ShownText(button->text());
    if (text.isEmpty())
        return;
    int needed = 0;
    if (qobject_cast<const QCheckBox*>(button) || qobject_cast<const QRadioButton*>(button)) {
        needed = button->sizeHint().width();
    } else if (const auto* tool = qobject_cast<const QToolButton*>(button)) {
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return;
        needed = tool->sizeHint().width();
    } else {
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        needed = TextWidth(button->fontMetrics(), text) + icon + 8;
    }
    if (needed > button->width() + kSlack)
        problems << QStringLiteral("%1: text \"%2\" needs %3 px, has %4")
                        .arg(NameOf(button), text)
                        .arg(needed)
                        .arg(button->width());
}

inline void CheckLineEdit(const QLineEdit* box, QStringList& problems)
{
    if (box->echoMode() != QLineEdit::Normal || box->text().isEmpty())
        return;
    const QMargins margins = box->textMargins();
    // The frame and the box's own margin of 2 pixels on each side.
    const int room =
        box->width() - 2 * (box->hasFrame() ? 2 : 0) - 4 - margins.left() - margins.right();
    const int needed = box->fontMetrics().horizontalAdvance(box->text());
    if (needed > room + kSlack)
        problems << QStringLiteral("%1: text \"%2\" needs %3 px, has %4")
                        .arg(NameOf(box), box->text())
                        .arg(needed)
                        .arg(room);
}

inline void CheckSpinBox(const QAbstractSpinBox* box, QStringList& problems)
{
    const QString text = box->text();
    const QLineEdit* field = box->findChild<const QLineEdit*>();
    if (text.isEmpty() || !field)
        return;
    // The text box inside, where the style put it beside the arrows or the pop-up button, keeps
    // a margin of 2 pixels on each side.
    const int room = field->width() - 4;
    const int needed = box->fontMetrics().horizontalAdvance(text);
    if (needed > room + kSlack)
        problems << QStringLiteral("%1: text \"%2\" needs %3 px, has %4")
                        .arg(NameOf(box), text)
                        .arg(needed)
                        .arg(room);
}

inline void CheckComboBox(const QComboBox* combo, QStringList& problems)
{
    const QString text = combo->currentText();
    if (text.isEmpty())
        return;
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.rect = combo->rect();
    option.editable = combo->isEditable();
    option.frame = combo->hasFrame();
    option.subControls = QStyle::SC_All;
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                       QStyle::SC_ComboBoxEditField, combo);
    const int icon =
        combo->itemIcon(combo->currentIndex()).isNull() ? 0 : combo->iconSize().width() + 4;
    const int needed = combo->fontMetrics().horizontalAdvance(text) + icon + 2;
    if (needed > field.width() + kSlack)
        problems << QStringLiteral("%1: choice \"%2\" needs %3 px, has %4")
                        .arg(NameOf(combo), text)
                        .arg(needed)
                        .arg(field.width());
}

inline void CheckGroupBox(const QGroupBox* frame, QStringList& problems)
{
    const QString title = ShownText(frame->title());
    if (title.isEmpty())
        return;
    const int needed =
        frame->fontMetrics().horizontalAdvance(title) + (frame->isCheckable() ? 20 : 0) + 8;
    if (needed > frame->width() + kSlack)
        problems << QStringLiteral("%1: title \"%2\" needs %3 px, has %4")
                        .arg(NameOf(frame), title)
                        .arg(needed)
                        .arg(frame->width());
}

inline void CheckTabBar(const QTabBar* tabs, QStringList& problems)
{
    for (int i = 0; i < tabs->count(); ++i) {
        if (!tabs->isTabVisible(i))
            continue;
        const QRect tab = tabs->tabRect(i);
        const QString text = ShownText(tabs->tabText(i));
        const int needed = tabs->fontMetrics().horizontalAdvance(text) + 8;
        if (!tabs->rect().contains(tab) || tab.width() < needed)
            problems << QStringLiteral("%1: tab \"%2\" shows %3 px of %4 needed")
                            .arg(NameOf(tabs), text)
                            .arg(tabs->rect().intersected(tab).width())
                            .arg(needed);
    }
}

inline void CheckHeadings(const QTreeView* list, QStringList& problems)
{
    const QHeaderView* header = list->header();
    if (!header || header->isHidden() || !list->model())
        return;
    const QFontMetrics metrics = header->fontMetrics();
    for (int c = 0; c < header->count(); ++c) {
        if (header->isSectionHidden(c) || header->sectionSize(c) == 0)
            continue;
        const QString text =
            list->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        if (text.isEmpty())
            continue;
        const int needed = metrics.horizontalAdvance(text) + 8;
        const int left = header->sectionViewportPosition(c);
        const int shown = std::min(left + header->sectionSize(c), header->viewport()->width()) -
                          std::max(left, 0);
        if (shown < needed)
            problems << QStringLiteral("%1: heading \"%2\" shows %3 px of %4 needed")
                            .arg(NameOf(list), text)
                            .arg(shown)
                            .arg(needed);
    }
}

inline void CheckMenusAndToolbars(const QWidget* widget, QStringList& problems)
{
    if (const auto* bar = qobject_cast<const QMenuBar*>(widget)) {
        for (QAction* menu : bar->actions()) {
            if (!menu->isVisible() || menu->isSeparator())
                continue;
            const QRect place = bar->actionGeometry(menu);
            if (place.isEmpty() || !bar->rect().contains(place))
                problems
                    << QStringLiteral("menu bar: \"%1\" is not shown").arg(ShownText(menu->text()));
        }
    } else if (const auto* toolbar = qobject_cast<const QToolBar*>(widget)) {
        for (QAction* button : toolbar->actions()) {
            if (!button->isVisible() || button->isSeparator())
                continue;
            const QWidget* shown = toolbar->widgetForAction(button);
            if (!shown || !shown->isVisible() || !toolbar->rect().contains(shown->geometry()))
                problems << QStringLiteral("%1: button %2 is not in the bar")
                                .arg(NameOf(toolbar), button->objectName());
        }
    }
}

inline void CheckText(const QWidget* widget, QStringList& problems)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        CheckLabel(label, problems);
    else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        CheckButton(button, problems);
    else if (const auto* box = qobject_cast<const QLineEdit*>(widget))
        CheckLineEdit(box, problems);
    else if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget))
        CheckSpinBox(spin, problems);
    else if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        CheckComboBox(combo, problems);
    else if (const auto* frame = qobject_cast<const QGroupBox*>(widget))
        CheckGroupBox(frame, problems);
    else if (const auto* tabs = qobject_cast<const QTabBar*>(widget))
        CheckTabBar(tabs, problems);
    else if (const auto* list = qobject_cast<const QTreeView*>(widget))
        CheckHeadings(list, problems);
}

} // namespace windowfit

// Every problem of a shown window on a screen whose available area is screen; empty when the
// whole window is in reach and, where textsWhole, every text whole. A window that shows texts
// longer than any control (the user's, at their limits) is checked for its place alone: it shows
// their start.
inline QStringList WindowFitProblems(const QWidget& window, const QRect& screen,
                                     bool textsWhole = true)
{
    using namespace windowfit;
    QStringList problems;
    if (window.isWindow()) {
        const QRect inner = window.geometry();
        const QRect frame = window.frameGeometry().united(inner.adjusted(0, -kTitleBarRoom, 0, 0));
        if (!screen.contains(frame))
            problems << QStringLiteral("%1: the window (%2, %3, %4 x %5 with its frame) is not "
                                       "inside the screen (%6 x %7)")
                            .arg(NameOf(&window))
                            .arg(frame.x())
                            .arg(frame.y())
                            .arg(frame.width())
                            .arg(frame.height())
                            .arg(screen.width())
                            .arg(screen.height());
    }
    QSet<const QWidget*> checked;
    const QList<QWidget*> all = window.findChildren<QWidget*>();
    for (const QWidget* control : all) {
        if (!control->isVisible() || control->isWindow() || !window.isAncestorOf(control))
            continue;
        CheckMenusAndToolbars(control, problems);
        if (!IsProgramControl(control))
            continue;
        if (textsWhole)
            CheckText(control, problems);
        // In reach: inside the shown part of each container up to the window; in a scrolling
        // area, where the area is.
        for (const QWidget* child = control; child != &window && child->parentWidget();) {
            const QWidget* parent = child->parentWidget();
            if (checked.contains(child))
                break;
            checked.insert(child);
            if (const QAbstractScrollArea* area = ScrollAreaOfViewport(parent)) {
                child = area;
                continue;
            }
            if (!parent->rect()
                     .adjusted(-kSlack, -kSlack, kSlack, kSlack)
                     .contains(child->geometry()))
                problems << QStringLiteral("%1 (%2, %3, %4 x %5) lies outside %6 (%7 x %8)")
                                .arg(NameOf(child))
                                .arg(child->x())
                                .arg(child->y())
                                .arg(child->width())
                                .arg(child->height())
                                .arg(NameOf(parent))
                                .arg(parent->width())
                                .arg(parent->height());
            child = parent;
        }
    }
    problems.removeDuplicates();
    return problems;
}

// The buttons that leave a window (OK, Esc, Cancel), where it shows them: each lies on the screen
// and inside the window, under no note, and the window shows at least one way out of it. A form
// that scrolls sideways on a large screen was pushed wide by a text.
inline QStringList ExitButtonProblems(const QWidget& window, const QRect& screen)
{
    QStringList problems;
    int shown = 0;
    const QRect inWindow = window.rect().adjusted(-windowfit::kSlack, -windowfit::kSlack,
                                                  windowfit::kSlack, windowfit::kSlack);
    for (const char* name : {"cmdOK", "cmdEsc", "cmdCancel", "cmdOK_Edit", "cmdEsc_Edit"}) {
        for (const QAbstractButton* button :
             window.findChildren<const QAbstractButton*>(QLatin1String(name))) {
            if (!button->isVisible() || button->window() != &window)
                continue;
            ++shown;
            const QRect place(button->mapTo(&window, QPoint(0, 0)), button->size());
            const QRect global(button->mapToGlobal(QPoint(0, 0)), button->size());
            if (!inWindow.contains(place) || !screen.contains(global))
                problems << QStringLiteral("%1 (%2, %3 on the screen) is out of reach")
                                .arg(QLatin1String(name))
                                .arg(global.x())
                                .arg(global.y());
            for (const QLabel* note : window.findChildren<const QLabel*>()) {
                if (note->isVisible() && kv::IsInputNote(note) &&
                    QRect(note->mapTo(&window, QPoint(0, 0)), note->size()).intersects(place))
                    problems << QStringLiteral("the note \"%1\" lies over %2")
                                    .arg(note->text().left(60), QLatin1String(name));
            }
        }
    }
    if (shown == 0 && !window.findChildren<const QAbstractButton*>().isEmpty() &&
        (window.findChild<const QAbstractButton*>(QStringLiteral("cmdOK")) ||
         window.findChild<const QAbstractButton*>(QStringLiteral("cmdEsc")) ||
         window.findChild<const QAbstractButton*>(QStringLiteral("cmdCancel"))))
        problems << QStringLiteral("no way out of the window is shown");
    if (screen.width() >= 1600) {
        for (const QAbstractScrollArea* area :
             window.findChildren<const QAbstractScrollArea*>(QStringLiteral("FormScroller")))
            if (area->isVisible() && area->horizontalScrollBar()->isVisible())
                problems << QStringLiteral("the form scrolls sideways");
    }
    return problems;
}

} // namespace kvtest
