/*
 * Fits text of any length into a label or a drop-down without widening either. Both measure and
 * cut through the same helpers, which turn line breaks into blanks and look only at as much of the
 * text as could show. The label does this in its own overrides for size, tip and painting. A
 * drop-down is left as an ordinary QComboBox, and KeepDropDownWidth attaches a filter object that
 * sets its minimum width and takes over its paint and tip events. The full text stays in the
 * control; just the painted copy and the tip are shortened.
 */
#include "shell/controls/LongTexts.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QToolTip>
#include <algorithm>

namespace kv {
namespace {

constexpr int kDefaultWidestCharacters = 30;
const QChar kEllipsis(0x2026);
// Set on a drop-down that keeps its width.
const char* const kKeptWidth = "kelvaneKeptWidth";

// A text on one line as a tip or a one-line control shows it: line breaks as blanks.
QString OneLine(QString text)
{
    // Each break is replaced one for one, so the length stays the same and StartThatFits can
    // compare sizes afterwards; CR LF becomes two blanks. The text comes in by value, so the
    // caller's string keeps its breaks.
    for (QChar& c : text)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return text;
}

// The start of a text as much as the width holds; a text of many thousand characters is
// measured by the part that can show.
QString StartThatFits(const QFontMetrics& metrics, const QString& text, int width)
{
    // Allows four characters for each average character width, plus 8, so that narrow letters
    // still fill the room. With a width of 100 and an average of 6 this is 100 / 6 = 16, times 4,
    // plus 8: 72 characters. A zero or negative width still gives at least 8.
    const qsizetype most =
        std::max<qsizetype>(8, width / std::max(1, metrics.averageCharWidth()) * 4 + 8);
    QString shown = OneLine(text.size() > most ? text.left(most) + kEllipsis : text);
    if (shown.size() == text.size() && metrics.horizontalAdvance(shown) <= width)
        return shown;
    // A text already shortened above carries its "…" into this call, so the mark stays even when
    // the shortened text fits the width.
    return metrics.elidedText(shown, Qt::ElideRight, std::max(0, width));
}

// The painting of a drop-down, its choice cut to the field it has, and its tip.
class DropDownWidth final : public QObject {
public:
    DropDownWidth(QComboBox* combo, int characters)
        : QObject(combo), combo_(combo), characters_(characters)
    {
        // The signals come from the model the drop-down has at this moment, so its model has to be
        // set before KeepDropDownWidth is called.
        QAbstractItemModel* model = combo->model();
        connect(model, &QAbstractItemModel::rowsInserted, this, &DropDownWidth::Fit);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &DropDownWidth::Fit);
        connect(model, &QAbstractItemModel::modelReset, this, &DropDownWidth::Fit);
        connect(model, &QAbstractItemModel::dataChanged, this, &DropDownWidth::Fit);
        Fit();
    }

    // Room for the widest entry up to the characters asked for: a list of short names looks
    // as it would sized to its entries. The toolkit counts the room in widths of "X".
    void Fit()
    {
        const QFontMetrics metrics = combo_->fontMetrics();
        const int most = characters_ * metrics.averageCharWidth();
        int widest = 0;
        // Stops at the first entry that reaches the limit, as wider ones would change nothing;
        // long lists are then seldom measured to the end.
        for (int i = 0; i < combo_->count() && widest < most; ++i)
            widest = std::max(
                widest, metrics.horizontalAdvance(OneLine(combo_->itemText(i).left(kLongestTip))));
        // The toolkit keeps room for an icon besides, which these lists do not show.
        const int icon = combo_->iconSize().width() + 4;
        // At least 1, because it divides below. The division rounds up: with widest 90, icon 20
        // and x 8 it is (90 - 20 + 7) / 8 = 9, and 9 * 8 = 72 covers the 70 needed. An empty list
        // would come out negative and is raised to 1.
        const int x = std::max(1, metrics.horizontalAdvance(QLatin1Char('X')));
        combo_->setMinimumContentsLength(
            std::max(1, (std::min(widest, most) - icon + x - 1) / x));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != combo_)
            return false;
        if (event->type() == QEvent::ToolTip) {
            const QString text = combo_->currentText();
            auto* help = static_cast<QHelpEvent*>(event);
            // A tip set on the drop-down itself goes first: returning false leaves the event to
            // QComboBox, which shows it.
            if (!text.isEmpty() && combo_->toolTip().isEmpty() && Cut()) {
                QToolTip::showText(help->globalPos(), LongTextTip(text), combo_);
                return true;
            }
            return false;
        }
        // An editable drop-down shows its text in a line edit of its own, so its painting stays
        // with the toolkit.
        if (event->type() != QEvent::Paint || combo_->isEditable())
            return false;
        QStylePainter painter(combo_);
        painter.setPen(combo_->palette().color(QPalette::Text));
        QStyleOptionComboBox option = Option();
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect field = combo_->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                            QStyle::SC_ComboBoxEditField, combo_);
        const int icon = option.currentIcon.isNull() ? 0 : option.iconSize.width() + 4;
        // Only the style option gets the shortened text; currentText() of the drop-down still
        // gives the whole choice. Returning true afterwards keeps QComboBox from painting the
        // uncut text over it.
        option.currentText =
            StartThatFits(combo_->fontMetrics(), option.currentText, field.width() - icon - 2);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
        return true;
    }

private:
    // Gathers the state the style needs to draw and measure the drop-down. It stands in for
    // QComboBox::initStyleOption, which is protected and cannot be called from this filter.
    QStyleOptionComboBox Option() const
    {
        QStyleOptionComboBox option;
        option.initFrom(combo_);
        option.editable = combo_->isEditable();
        option.frame = combo_->hasFrame();
        option.subControls = QStyle::SC_All;
        if (combo_->view() && combo_->view()->isVisible())
            option.state |= QStyle::State_On;
        if (combo_->hasFocus())
            option.state |= QStyle::State_Selected;
        option.currentText = combo_->currentText();
        // With nothing chosen the placeholder is shown in its paler colour; itemIcon(-1) below
        // then gives a null icon, so no room is taken for one.
        if (combo_->currentIndex() < 0 && !combo_->placeholderText().isEmpty()) {
            option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText().color());
            option.currentText = combo_->placeholderText();
        }
        option.currentIcon = combo_->itemIcon(combo_->currentIndex());
        option.iconSize = combo_->iconSize();
        return option;
    }

    bool Cut() const
    {
        QStyleOptionComboBox option = Option();
        const QRect field = combo_->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                            QStyle::SC_ComboBoxEditField, combo_);
        const QString text = combo_->currentText();
        return text.size() > kLongestTip ||
               combo_->fontMetrics().horizontalAdvance(OneLine(text)) > field.width() - 2;
    }

    // Also the parent of this object, which is deleted with it.
    QComboBox* combo_;
    int characters_;
};

} // namespace

QString LongTextTip(const QString& text)
{
    // The "…" counts towards the limit: 300 characters pass unchanged, while 301 become the first
    // 299 and "…", again 300.
    if (text.size() <= kLongestTip)
        return text;
    return text.left(kLongestTip - 1) + kEllipsis;
}

ElidedLabel::ElidedLabel(QWidget* parent, int widest) : QLabel(parent), widest_(widest)
{
    // Plain text, so that a user's text holding "<b>" shows those characters instead of being read
    // as markup.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

int ElidedLabel::Widest() const
{
    return widest_ > 0 ? widest_ : fontMetrics().averageCharWidth() * kDefaultWidestCharacters;
}

bool ElidedLabel::Cut() const
{
    const QString shown = text();
    // Must give the same width as the rectangle in paintEvent, or the tip would disagree with what
    // is painted. indent() is negative when unset, hence the max.
    const int room = contentsRect().width() - 2 * margin() - std::max(0, indent());
    // Compared with the one-line form, since line breaks turned into blanks do not make a text
    // cut.
    return shown.size() > kLongestTip ||
           StartThatFits(fontMetrics(), shown, room) != OneLine(shown);
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    const QMargins frame = contentsMargins();
    const int extra = frame.left() + frame.right() + 2 * margin() + std::max(0, indent());
    // A text of many thousand characters is measured by the part that could ever show.
    const int width =
        std::min(metrics.horizontalAdvance(OneLine(text().left(kLongestTip))), Widest());
    return QSize(width + extra, metrics.height() + frame.top() + frame.bottom() + 2 * margin());
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    const QMargins frame = contentsMargins();
    const int least =
        fontMetrics().horizontalAdvance(kEllipsis) + frame.left() + frame.right() + 2 * margin();
    // A text narrower than "…", such as an empty one, keeps its own smaller width, so the minimum
    // never exceeds the hint.
    return QSize(std::min(hint.width(), least), hint.height());
}

bool ElidedLabel::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        if (Cut())
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), LongTextTip(text()),
                               this);
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(event);
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawFrame(&painter);
    QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    if (indent() > 0)
        room.setLeft(room.left() + indent());
    const QString shown = StartThatFits(fontMetrics(), text(), room.width());
    style()->drawItemText(&painter, room, QStyle::visualAlignment(layoutDirection(), alignment()),
                          palette(), isEnabled(), shown, foregroundRole());
}

void KeepDropDownWidth(QComboBox* combo, int characters)
{
    // The property marks a drop-down already handled. A second call does nothing, even with
    // another number of characters, and so adds no second filter.
    if (!combo || combo->property(kKeptWidth).toBool())
        return;
    combo->setProperty(kKeptWidth, true);
    // Under this policy the width follows the minimum contents length that Fit sets, not the
    // entries themselves.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    if (QAbstractItemView* list = combo->view())
        list->setTextElideMode(Qt::ElideRight);
    combo->installEventFilter(new DropDownWidth(combo, characters));
}

} // namespace kv
