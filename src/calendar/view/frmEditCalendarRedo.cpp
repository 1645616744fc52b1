// The recurrence panel of the appointment editor: its controls, how they show RedoPanelState
// and how the user's input reaches it.
#include "calendar/records/Recurrence.h"
#include "calendar/view/CalendarEditing.h"
#include "calendar/view/RedoNumberBox.h"
#include "calendar/view/frmEditCalendar.h"
#include "shell/controls/Controls.h"
#include "shell/controls/WholeDateEdit.h"
#include "shell/services/DialogState.h"
#include "storage/BaseDates.h"
#include "storage/ShellServices.h"
#include "texts/MessageTable.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QStyle>
#include <algorithm>

namespace kv {
namespace {

// Id of the message whose text opens the yearly caption, ahead of the month name and the day, in
// ShowYearlyRedoCaption.
constexpr int kEveryMessage = 282;

// The parameter rows and the weekday boxes are drawn on a pale yellow (&H00C0FFFF).
const QColor kRowColour(255, 255, 192);

QFrame* NewRow(QWidget* parent, const QString& name)
{
    auto* row = Named<QFrame>(parent, name);
    // A child widget otherwise lets its parent's background show through, and the Window colour
    // set below would not be seen.
    row->setAutoFillBackground(true);
    QPalette palette = row->palette();
    palette.setColor(QPalette::Window, kRowColour);
    row->setPalette(palette);
    return row;
}

QLineEdit* NewNumberBox(QWidget* parent, const QString& name)
{
    auto* box = Named<QLineEdit>(parent, name);
    box->setAlignment(Qt::AlignRight);
    // Room for five digits in the box's own font plus 10 pixels for the frame and margins. The
    // width is fixed, so LayoutRow and PlaceRedoEndFrame get a size that does not depend on the
    // number typed.
    box->setFixedWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 10);
    return box;
}

void SetTextIfOther(QLabel* label, const QString& text)
{
    if (label->text() != text)
        label->setText(text);
}

// Callers pass a one-based state value minus 1. A state of 0 arrives as -1 and leaves the list as
// it is, where setCurrentIndex(-1) would have cleared the selection.
void Select(QComboBox* list, int position)
{
    if (position >= 0 && position < list->count())
        list->setCurrentIndex(position);
}

// Takes the larger of the two hints in width and in height separately, so that a control laid out
// by hand is not given less than its minimum hint.
QSize Hint(QWidget* widget)
{
    return widget->sizeHint().expandedTo(widget->minimumSizeHint());
}

} // namespace

// Creates the controls and connects their input, but gives the rows no positions: ShowRedoFrames,
// LayoutRow and PlaceRedoEndFrame do that from the current captions and fonts. Those methods use
// the pointers stored here without a test, so this has to run before them.
QWidget* frmEditCalendar::BuildRedoArea()
{
    redoArea_ = new QWidget(this);
    redoArea_->setObjectName(QStringLiteral("RedoArea"));
    QWidget* area = redoArea_;

    // Radio buttons exclude one another among the children of one parent. This frame keeps the
    // variant options apart from the end modes, which have RedoEndFrame_ as their parent.
    RedoAltFrame_ = Named<QFrame>(area, QStringLiteral("RedoAltFrame"));
    for (int i = 0; i < 2; ++i) {
        auto* option = Named<QRadioButton>(RedoAltFrame_, QStringLiteral("RedoAlt_%1").arg(i));
        RedoAlt_[static_cast<std::size_t>(i)] = option;
        // clicked comes from the user's action and not from setChecked, so LayoutRedoPanel can
        // check an option without starting this handler.
        connect(option, &QRadioButton::clicked, this, [this, i] { RedoAlt_Click(i); });
    }
    RedoAlt_[0]->setChecked(true);

    RedoFrW_ = NewRow(area, QStringLiteral("RedoFrW"));
    RedoFrD0_ = NewRow(area, QStringLiteral("RedoFrD0"));
    RedoFrD1_ = NewRow(area, QStringLiteral("RedoFrD1"));
    RedoFrM0_ = NewRow(area, QStringLiteral("RedoFrM0"));
    RedoFrM1_ = NewRow(area, QStringLiteral("RedoFrM1"));
    RedoFrY0_ = NewRow(area, QStringLiteral("RedoFrY0"));
    RedoFrY1_ = NewRow(area, QStringLiteral("RedoFrY1"));

    for (int i = 0; i < 2; ++i) {
        lblRedoW_[static_cast<std::size_t>(i)] =
            Named<QLabel>(RedoFrW_, QStringLiteral("lblRedoW_%1").arg(i));
        lblRedoD0_[static_cast<std::size_t>(i)] =
            Named<QLabel>(RedoFrD0_, QStringLiteral("lblRedoD0_%1").arg(i));
        lblRedoY1_[static_cast<std::size_t>(i)] =
            Named<QLabel>(RedoFrY1_, QStringLiteral("lblRedoY1_%1").arg(i));
    }
    lblRedoD1_ = Named<QLabel>(RedoFrD1_, QStringLiteral("lblRedoD1"));
    for (int i = 0; i < 4; ++i)
        lblRedoM0_[static_cast<std::size_t>(i)] =
            Named<QLabel>(RedoFrM0_, QStringLiteral("lblRedoM0_%1").arg(i));
    for (int i = 0; i < 3; ++i)
        lblRedoM1_[static_cast<std::size_t>(i)] =
            Named<QLabel>(RedoFrM1_, QStringLiteral("lblRedoM1_%1").arg(i));
    lblRedoY0_ = Named<QLabel>(RedoFrY0_, QStringLiteral("lblRedoY0"));

    // The position in this array is the index QQ_Change receives: 0 daily, 1 weekly, 2 monthly by
    // day, 3 monthly by nth weekday. LayoutRedoPanel fills the boxes by the same numbers, so the
    // order must not change on one side alone.
    QWidget* const qqParents[4] = {RedoFrD0_, RedoFrW_, RedoFrM0_, RedoFrM1_};
    for (int i = 0; i < 4; ++i) {
        QLineEdit* box = NewNumberBox(qqParents[i], QStringLiteral("QQ_%1").arg(i));
        QQ_[static_cast<std::size_t>(i)] = box;
        QQFilter_[static_cast<std::size_t>(i)] =
            new RedoNumberBox(box, true, [this, i] { QQ_Change(i); });
    }
    for (int i = 0; i < 7; ++i) {
        auto* box = Named<QCheckBox>(RedoFrW_, QStringLiteral("RedoWD_%1").arg(i));
        RedoWD_[static_cast<std::size_t>(i)] = box;
        connect(box, &QCheckBox::clicked, this, [this, i] { RedoWD_Click(i); });
    }
    for (int i = 0; i < 2; ++i) {
        // Index 0 is the pair of lists in the monthly row, index 1 the pair in the yearly row.
        // Both pairs write the same NthWeek and NthWeekday, and LayoutRedoPanel fills the pair of
        // the kind being shown.
        QFrame* row = i == 0 ? RedoFrM1_ : RedoFrY1_;
        auto* when = Named<QComboBox>(row, QStringLiteral("cboRedoWhen_%1").arg(i));
        auto* weekday = Named<QComboBox>(row, QStringLiteral("cboRedoWeekday_%1").arg(i));
        cboRedoWhen_[static_cast<std::size_t>(i)] = when;
        cboRedoWeekday_[static_cast<std::size_t>(i)] = weekday;
        connect(when, &QComboBox::currentIndexChanged, this, [this](int position) {
            // currentIndexChanged also fires when code sets the index, as Select does. Without
            // this test, showing the state would write back into it and recalculate the end
            // halfway through.
            if (Programmatic())
                return;
            // List positions count from 0 and the state from 1: the first entry is stored as 1,
            // and Select turns it back into 0.
            redo_.State.NthWeek = position + 1;
            RecalcRedoEnd();
        });
        connect(weekday, &QComboBox::currentIndexChanged, this, [this](int position) {
            if (Programmatic())
                return;
            redo_.State.NthWeekday = position + 1;
            RecalcRedoEnd();
        });
    }
    cboRedoMonth_ = Named<QComboBox>(RedoFrY1_, QStringLiteral("cboRedoMonth"));
    // The rows are laid out from the lists' widths, which must hold every name, not only the
    // first one shown.
    for (QComboBox* list :
         {cboRedoWhen_[0], cboRedoWhen_[1], cboRedoWeekday_[0], cboRedoWeekday_[1], cboRedoMonth_})
        list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(cboRedoMonth_, &QComboBox::currentIndexChanged, this, [this](int position) {
        if (Programmatic())
            return;
        redo_.State.Month = position + 1;
        RecalcRedoEnd();
    });

    RedoEndFrame_ = Named<QFrame>(area, QStringLiteral("RedoEndFrame"));
    RedoEndFrame_->setFrameShape(QFrame::StyledPanel);
    RedoEndFrame_->setFrameShadow(QFrame::Sunken);
    Label2_ = Named<QLabel>(RedoEndFrame_, QStringLiteral("Label2"));
    Label3_ = Named<QLabel>(RedoEndFrame_, QStringLiteral("Label3"));
    ctlDateStartRedo_ = Named<WholeDateEdit>(RedoEndFrame_, QStringLiteral("ctlDateStartRedo"));
    ctlDateEndRedo_ = Named<WholeDateEdit>(RedoEndFrame_, QStringLiteral("ctlDateEndRedo"));
    for (QDateEdit* picker : {ctlDateStartRedo_, ctlDateEndRedo_}) {
        // The popup has to be switched on before the calendarWidget() call further down, which
        // returns null for an editor without one.
        picker->setCalendarPopup(true);
        picker->setDateRange(CalendarMinDate, CalendarMaxDate);
        picker->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    }
    for (int i = 0; i < 3; ++i) {
        auto* option = Named<QRadioButton>(RedoEndFrame_, QStringLiteral("RedoEnd_%1").arg(i));
        RedoEnd_[static_cast<std::size_t>(i)] = option;
        connect(option, &QRadioButton::clicked, this, [this, i] { RedoEnd_Click(i); });
    }
    RedoEnd_[1]->setChecked(true);
    occ_ = NewNumberBox(RedoEndFrame_, QStringLiteral("occ"));
    // Set before the filter below is attached to the box, so this starting value does not arrive
    // in occ_Change as user input.
    occ_->setText(QStringLiteral("10"));
    occFilter_ = new RedoNumberBox(occ_, false, [this] { occ_Change(); });

    connect(ctlDateStartRedo_, &QDateEdit::dateChanged, this, [this] {
        // dateChanged fires for setDate too, so the dates LayoutRedoPanel writes are held back
        // here.
        if (!Programmatic())
            ctlDateStartRedo_Change();
    });
    connect(ctlDateEndRedo_, &QDateEdit::dateChanged, this, [this] {
        if (!Programmatic())
            redo_.SeriesEndChanged(ctlDateEndRedo_->date());
    });
    // A date picked from the calendar, besides the change it makes.
    connect(ctlDateEndRedo_->calendarWidget(), &QCalendarWidget::clicked, this, [this] {
        // clicked also comes when the picked day is the one already shown. The date does not
        // change then and dateChanged stays silent, so the end is recalculated from here.
        if (!Programmatic())
            RecalcRedoEnd();
    });
    return area;
}

// ---- Layout ----

QString CountedCaption(const QString& caption, std::int32_t count)
{
    // Only captions ending in this English word are changed. With count 1, "occurrences" loses its
    // last letter; with 0 or 10, "occurrence" gets it back. A caption ending in anything else is
    // returned as it came.
    static const QString plural = QStringLiteral("occurrences");
    const QString singular = plural.chopped(1);
    if (count == 1 && caption.endsWith(plural))
        return caption.chopped(1);
    // A caption already in the plural ends in "s" and so does not match the singular, which keeps
    // a second "s" from being added when the count goes from 10 to 12.
    if (count != 1 && caption.endsWith(singular))
        return caption + QLatin1Char('s');
    return caption;
}

// Shows, places and enables the rows from redo_.State without writing values into the controls.
// That lets RedoAlt_Click call it alone, while LayoutRedoPanel calls it first and fills in the
// values afterwards.
void frmEditCalendar::ShowRedoFrames()
{
    const RedoPanelState& s = redo_.State;
    const bool panel = s.Kind > 0;
    redoArea_->setVisible(panel);
    Line4_->setVisible(panel);

    // The variant options stand at the left of the two parameter rows, each row beside its
    // option.
    const int rowHeight = std::max(DesignY(435), Hint(cboRedoWeekday_[0]).height() + 4);
    const int y0 = DesignY(130);
    // The second row stands at its design position, or lower when a large font makes the first row
    // taller, so that at least 75 twips stay free between them.
    const int y1 = std::max(DesignY(640), y0 + rowHeight + DesignY(75));
    const int altLeft = DesignX(120);
    const int altWidth = std::max(DesignX(420), Hint(RedoAlt_[0]).width() + DesignX(60));
    RedoAltFrame_->setGeometry(altLeft, y0, altWidth, y1 + rowHeight - y0);
    for (int i = 0; i < 2; ++i) {
        QRadioButton* option = RedoAlt_[static_cast<std::size_t>(i)];
        const QSize size = Hint(option);
        // The options are children of RedoAltFrame_, which itself starts at y0, so y0 is taken off
        // again: the first option's row begins at 0 and the second's at y1 - y0.
        const int rowTop = (i == 0 ? y0 : y1) - y0;
        option->setGeometry(DesignX(60), rowTop + (rowHeight - size.height()) / 2, size.width(),
                            size.height());
    }
    const int x = altLeft + altWidth + DesignX(100);

    const int k = s.KindOption;
    RedoAltFrame_->setVisible(k >= 2);
    RedoEndFrame_->setVisible(k >= 1);
    RedoFrW_->setVisible(k == RedoKindOption::Weekly);
    RedoFrD0_->setVisible(k == RedoKindOption::Daily);
    RedoFrD1_->setVisible(k == RedoKindOption::Daily);
    RedoFrM0_->setVisible(k == RedoKindOption::Monthly);
    RedoFrM1_->setVisible(k == RedoKindOption::Monthly);
    RedoFrY0_->setVisible(k == RedoKindOption::Yearly);
    RedoFrY1_->setVisible(k == RedoKindOption::Yearly);
    // Hidden rows are moved as well, so each row already has its place when its kind is chosen.
    for (QFrame* row : {RedoFrW_, RedoFrD0_, RedoFrM0_, RedoFrY0_})
        row->move(x, y0);
    for (QFrame* row : {RedoFrD1_, RedoFrM1_, RedoFrY1_})
        row->move(x, y1);

    // Both rows of a kind stay visible; only the chosen variant's row takes input.
    switch (s.Kind) {
    // The second daily row holds nothing but a label, so the two daily variants differ only in
    // whether the number box of the first row takes input.
    case RedoKind::Daily:
        QQ_[0]->setEnabled(true);
        break;
    case RedoKind::Workdays:
        QQ_[0]->setEnabled(false);
        break;
    case RedoKind::MonthlyDay:
    case RedoKind::MonthlyNth:
        // Disabling the frame disables the boxes and lists inside it, and enabling it brings them
        // back, so they need no switching of their own.
        RedoFrM0_->setEnabled(s.Kind == RedoKind::MonthlyDay);
        RedoFrM1_->setEnabled(s.Kind == RedoKind::MonthlyNth);
        break;
    case RedoKind::YearlyDate:
    case RedoKind::YearlyNth:
        RedoFrY0_->setEnabled(s.Kind == RedoKind::YearlyDate);
        RedoFrY1_->setEnabled(s.Kind == RedoKind::YearlyNth);
        break;
    default:
        break;
    }
    ctlDateStartRedo_->setEnabled(k != RedoKindOption::Yearly);
    // Comes last because the end frame is placed to the right of the rows, by their visibility and
    // position as set above.
    PlaceRedoEndFrame();
}

// Sets the controls side by side from 75 twips, each at its hinted size and centred in height,
// then sizes the frame around them. gaps runs parallel to controls and must be at least as long;
// its first entry is not read. With keepWidth, extraTwips has no effect.
void frmEditCalendar::LayoutRow(QFrame* frame, const std::vector<QWidget*>& controls,
                                const std::vector<int>& gaps, int extraTwips, bool keepWidth)
{
    int height = DesignY(435);
    for (QWidget* control : controls)
        height = std::max(height, Hint(control).height() + 4);
    // The height of the control line is kept before the weekday boxes make the frame taller.
    // Centring in the full height would push the weekly controls down towards those boxes.
    const int band = height;
    if (frame == RedoFrW_) {
        for (QCheckBox* box : RedoWD_)
            height = std::max(height, DesignY(555) + Hint(box).height() + DesignY(60));
    }
    int x = DesignX(75);
    int widths = 0;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        QWidget* control = controls[i];
        if (i > 0)
            x += DesignX(gaps[i]);
        const QSize size = Hint(control);
        control->setGeometry(x, (band - size.height()) / 2, size.width(), size.height());
        x += size.width();
        widths += size.width();
    }
    // widths counts the controls without margins or gaps, so extraTwips has to cover both. The
    // daily row passes 270: 75 at the left, two gaps of 60, and 75 left over at the right.
    int width = keepWidth ? frame->width() : widths + DesignX(extraTwips);
    if (frame == RedoFrW_) {
        static constexpr int lefts[7] = {150, 737, 1324, 1911, 2498, 3085, 3675};
        int right = 0;
        for (int i = 0; i < 7; ++i) {
            QCheckBox* box = RedoWD_[static_cast<std::size_t>(i)];
            const QSize size = Hint(box).expandedTo(QSize(DesignX(440), DesignY(195)));
            // A box stands at its design position unless the one before it reaches too far; then
            // it moves to 60 twips past that one. Long weekday names thus push the later boxes to
            // the right instead of being overlapped.
            box->setGeometry(std::max(DesignX(lefts[i]), right + DesignX(60)), DesignY(555),
                             size.width(), size.height());
            right = box->geometry().right();
        }
        // The weekly row is laid out with keepWidth, so width starts as the frame's present width.
        // The row can therefore grow for longer captions but does not shrink again.
        width = std::max({width, DesignX(4125), right + DesignX(150), x + DesignX(75)});
    }
    frame->resize(width, height);
}

// Works downwards with y as the top of the next line and right as the widest edge so far, then
// sizes the end frame, and lastly the whole area around it. It reads the geometry of the parameter
// rows, so it must run again whenever LayoutRow has resized one.
void frmEditCalendar::PlaceRedoEndFrame()
{
    // START and its picker, then END beside the three end modes; the number of occurrences sits
    // in the blank stretch of the second mode's caption, the end date beside the third.
    const int left = DesignX(120);
    const int gap = DesignX(90);
    const QSize label2 = Hint(Label2_);
    const QSize label3 = Hint(Label3_);
    const int column =
        std::max(DesignX(885), left + std::max(label2.width(), label3.width()) + gap);
    int y = DesignY(120);

    const QSize start = Hint(ctlDateStartRedo_).expandedTo(QSize(DesignX(1245), 0));
    const int startRow = std::max(start.height(), label2.height());
    Label2_->setGeometry(left, y + (startRow - label2.height()) / 2, label2.width(),
                         label2.height());
    ctlDateStartRedo_->setGeometry(column, y + (startRow - start.height()) / 2, start.width(),
                                   start.height());
    y += startRow + DesignY(90);

    const QSize occ = Hint(occ_);
    const QSize end = Hint(ctlDateEndRedo_).expandedTo(QSize(DesignX(1320), 0));
    int right = ctlDateStartRedo_->geometry().right();
    for (int i = 0; i < 3; ++i) {
        QRadioButton* option = RedoEnd_[static_cast<std::size_t>(i)];
        const QSize size = Hint(option);
        // Each mode's line is as tall as the tallest control on it. The count box and the end date
        // can be taller than the option they stand beside, and all of them are centred in that
        // height.
        int row = size.height();
        if (i == 1)
            row = std::max(row, occ.height());
        if (i == 2)
            row = std::max(row, end.height());
        option->setGeometry(column, y + (row - size.height()) / 2, size.width(), size.height());
        if (i == 0)
            Label3_->setGeometry(left, y + (row - label3.height()) / 2, label3.width(),
                                 label3.height());
        if (i == 1) {
            // The caption's first word, then the box over the blanks that follow it.
            const QString caption = option->text();
            const qsizetype word = caption.indexOf(QLatin1Char(' '));
            // A radio button's caption begins after its round mark and a spacing, both set by the
            // style. They are added so that the count box lines up with the text and not with the
            // button's edge.
            const int indicator =
                style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, option) +
                style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, option);
            const QFontMetrics metrics = option->fontMetrics();
            // Measures the first word with the blank after it: if the first blank is at position
            // 5, the first 6 characters count. A caption without a blank is measured whole, and
            // the box then follows its end.
            const int wordEnd =
                metrics.horizontalAdvance(caption.left(word < 0 ? caption.size() : word + 1));
            occ_->setGeometry(option->x() + indicator + wordEnd, y + (row - occ.height()) / 2,
                              occ.width(), occ.height());
            right = std::max(right, option->geometry().right());
        }
        if (i == 2) {
            ctlDateEndRedo_->setGeometry(
                std::max(option->geometry().right() + gap, column + DesignX(2175 - 825)),
                y + (row - end.height()) / 2, end.width(), end.height());
            right = std::max(right, ctlDateEndRedo_->geometry().right());
        }
        y += row + DesignY(45);
    }
    const int frameWidth = right + DesignX(150);
    const int frameHeight = y + DesignY(75);

    int rowsRight = 0;
    for (QFrame* row :
         {RedoFrW_, RedoFrD0_, RedoFrD1_, RedoFrM0_, RedoFrM1_, RedoFrY0_, RedoFrY1_}) {
        // isHidden tells whether the row itself was hidden. isVisible would also be false for
        // every row while the window is not yet on screen, and the end frame would then be placed
        // over them.
        if (!row->isHidden())
            rowsRight = std::max(rowsRight, row->geometry().right());
    }
    const int frameLeft = std::max(DesignX(5160), rowsRight + DesignX(240));
    RedoEndFrame_->setGeometry(frameLeft, DesignY(105), frameWidth, frameHeight);
    int bottom = RedoEndFrame_->geometry().bottom();
    // The first rows of the daily, monthly and yearly kinds are left out, since the second row of
    // the same kind is shown below them and decides the bottom edge.
    for (QWidget* part : {static_cast<QWidget*>(RedoAltFrame_), static_cast<QWidget*>(RedoFrW_),
                          static_cast<QWidget*>(RedoFrM1_), static_cast<QWidget*>(RedoFrY1_),
                          static_cast<QWidget*>(RedoFrD1_)}) {
        if (!part->isHidden())
            bottom = std::max(bottom, part->geometry().bottom());
    }
    redoArea_->setFixedSize(RedoEndFrame_->geometry().right() + DesignX(120),
                            std::max(DesignY(1815), bottom + DesignY(105)));
}

// The month name follows the locale and two blanks separate it from the day, so 14 March gives the
// message text, then "March  14". The row is laid out again because its width follows the caption.
void frmEditCalendar::ShowYearlyRedoCaption(const QDate& date)
{
    SetTextIfOther(lblRedoY0_, GetMessageText(kEveryMessage) + QLatin1Char(' ') +
                                   QLocale().monthName(date.month(), QLocale::LongFormat) +
                                   QStringLiteral("  ") + QString::number(date.day()));
    LayoutRow(RedoFrY0_, {lblRedoY0_}, {0}, 150, false);
}

// Copies redo_.State into the controls. The rows are shown first, then values and captions are
// set, then the rows of the current kind are sized to them, and the end frame is placed last.
void frmEditCalendar::LayoutRedoPanel()
{
    ShowRedoFrames();
    // Holds back the change handlers while the controls are filled. The end of the method sets the
    // flag to false whatever it was before, so a caller that needs it raised has to raise it again
    // afterwards.
    DialogState().ProgrammaticChange = true;
    const RedoPanelState& s = redo_.State;
    // An index outside the group checks nothing and leaves the present choice standing.
    const auto choose = [](auto& options, int index) {
        if (index >= 0 && index < static_cast<int>(options.size()))
            options[static_cast<std::size_t>(index)]->setChecked(true);
    };
    choose(Redo_, s.KindOption);
    choose(RedoAlt_, s.VariantOption);
    choose(RedoEnd_, s.EndMode);
    // setChecked does not emit clicked, so the handler is called by hand. With the flag raised it
    // shows or hides the count and end date and returns before it touches the state.
    RedoEnd_Click(s.EndMode);
    // A date not yet set in the state leaves its picker as it is; the same holds for the two dates
    // below.
    if (s.SeriesStart.isValid())
        ctlDateStartRedo_->setDate(s.SeriesStart);
    if (s.SeriesEnd.isValid())
        ctlDateEndRedo_->setDate(s.SeriesEnd);
    if (s.AppointmentDate.isValid())
        ctlDate_->setDate(s.AppointmentDate);
    occFilter_->SetNumber(s.Count);
    // The end modes show only with a recurrence; until then the caption keeps its plural.
    if (s.KindOption != RedoKindOption::None)
        RedoEnd_[1]->setText(CountedCaption(RedoEnd_[1]->text(), s.Count));
    switch (s.KindOption) {
    case RedoKindOption::Weekly:
        QQFilter_[1]->SetNumber(s.Interval);
        for (std::size_t i = 0; i < RedoWD_.size(); ++i)
            RedoWD_[i]->setChecked(s.Flags[i] == 1);
        LayoutRow(RedoFrW_, {lblRedoW_[0], QQ_[1], lblRedoW_[1]}, {0, 60, 60}, 0, true);
        break;
    case RedoKindOption::Daily:
        QQFilter_[0]->SetNumber(s.Interval);
        LayoutRow(RedoFrD0_, {lblRedoD0_[0], QQ_[0], lblRedoD0_[1]}, {0, 60, 60}, 270, false);
        LayoutRow(RedoFrD1_, {lblRedoD1_}, {0}, 150, false);
        break;
    case RedoKindOption::Monthly:
        QQFilter_[2]->SetNumber(s.Interval);
        QQFilter_[3]->SetNumber(s.NthInterval);
        SetTextIfOther(lblRedoM0_[1], QString::number(s.AppointmentDate.day()));
        LayoutRow(RedoFrM0_, {lblRedoM0_[0], lblRedoM0_[1], lblRedoM0_[2], QQ_[2], lblRedoM0_[3]},
                  {0, 60, 60, 60, 60}, 390, false);
        LayoutRow(RedoFrM1_,
                  {lblRedoM1_[0], cboRedoWhen_[0], cboRedoWeekday_[0], lblRedoM1_[1], QQ_[3],
                   lblRedoM1_[2]},
                  {0, 45, 30, 45, 45, 0}, 285, false);
        Select(cboRedoWhen_[0], s.NthWeek - 1);
        Select(cboRedoWeekday_[0], s.NthWeekday - 1);
        break;
    case RedoKindOption::Yearly:
        ShowYearlyRedoCaption(s.AppointmentDate);
        LayoutRow(
            RedoFrY1_,
            {lblRedoY1_[0], cboRedoWhen_[1], cboRedoWeekday_[1], lblRedoY1_[1], cboRedoMonth_},
            {0, 45, 30, 45, 45}, 315, false);
        Select(cboRedoWhen_[1], s.NthWeek - 1);
        Select(cboRedoWeekday_[1], s.NthWeekday - 1);
        Select(cboRedoMonth_, s.Month - 1);
        break;
    default:
        break;
    }
    // ShowRedoFrames placed the end frame by the rows' old widths. LayoutRow has resized them
    // since, so the frame is moved to fit.
    PlaceRedoEndFrame();
    DialogState().ProgrammaticChange = false;
}

// ---- The panel's input ----

void frmEditCalendar::RecalcRedoEnd()
{
    if (Programmatic())
        return;
    redo_.RecalcRedoEnd();
}

void frmEditCalendar::Redo_Click(int index)
{
    if (Programmatic())
        return;
    redo_.State.KindOption = index;
    // A newly chosen kind starts with its first variant, taking the date from the appointment's
    // own picker and not from the series start.
    redo_.SyncRedoDefaults(index, 0, ctlDate_->date());
    LayoutRedoPanel();
    ShowRedoFrames();
}

void frmEditCalendar::RedoAlt_Click(int index)
{
    if (Programmatic())
        return;
    redo_.SyncRedoDefaults(redo_.State.KindOption, index, ctlDate_->date());
    // The kind stays the same, so it is enough to switch which row takes input; what the controls
    // show is not rewritten.
    ShowRedoFrames();
}

void frmEditCalendar::RedoEnd_Click(int index)
{
    // Count and end date appear together in both of these modes and disappear together in any
    // other. This stands ahead of the Programmatic() test because LayoutRedoPanel relies on it
    // with the flag raised.
    const bool shown = index == RedoEndMode::AfterCount || index == RedoEndMode::OnDate;
    occ_->setVisible(shown);
    ctlDateEndRedo_->setVisible(shown);
    if (Programmatic())
        return;
    redo_.RedoEnd_Click(index);
}

void frmEditCalendar::QQ_Change(int index)
{
    if (Programmatic())
        return;
    // An emptied box, or a 0 the key filter let through, means every 1.
    const std::int32_t value = std::max(QQFilter_[static_cast<std::size_t>(index)]->Number(), 1);
    // Box 3, in the monthly nth-weekday row, has its own interval. The other three share one: a 3
    // typed into the daily, weekly or day-of-month box goes to Interval and leaves NthInterval
    // alone.
    if (index == 3)
        redo_.State.NthInterval = value;
    else
        redo_.State.Interval = value;
    RecalcRedoEnd();
}

void frmEditCalendar::occ_Change()
{
    if (Programmatic())
        return;
    redo_.CountChanged(occFilter_->Number());
}

void frmEditCalendar::RedoWD_Click(int index)
{
    if (Programmatic())
        return;
    QCheckBox* box = RedoWD_[static_cast<std::size_t>(index)];
    // A refused click means the box may not be cleared. After the message it is checked again, and
    // since setChecked emits no clicked, the handler is called once more to hand the restored
    // check to redo_.
    if (!redo_.WeekdayClicked(index, box->isChecked())) {
        ShowOkMessage(GetMessageText(NoWeekdayMessage));
        box->setChecked(true);
        RedoWD_Click(index);
    }
}

void frmEditCalendar::ctlDateStartRedo_Change()
{
    if (Programmatic())
        return;
    redo_.SeriesStartChanged(ctlDateStartRedo_->date());
}

} // namespace kv
