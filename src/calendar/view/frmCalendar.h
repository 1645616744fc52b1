#pragma once
// The calendar window (section 12): the day, work-week, week and month views of the shown
// period, the date panel with the month control at the top right and the side list below it.
//
// The hour grid, the day headers, the all-day strip and the appointment boxes are one painted
// widget, the week frame (CalendarGrid); its geometry is the twips model of CalendarGeometry.h
// and its boxes the model of CalendarBoxes.h, both readable here by the names the window has
// always used for them (appo, appoD, DLabel, ...), so that tests need no screen.
//
// The window reads appointments only through the occurrence query, which reads through the
// record cache: a period that was loaded before is shown again without a decrypt.
#include "calendar/records/CalendarState.h"
#include "calendar/records/OccurrenceQuery.h"
#include "calendar/view/CalendarBoxes.h"
#include "calendar/view/CalendarGeometry.h"
#include "shell/window/SectionModule.h"

#include <QDate>
#include <QPointF>
#include <QPointer>
#include <QTime>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QCalendarWidget;
class QComboBox;
class QFrame;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTimer;
class QToolButton;
class QTreeWidget;

namespace kv {

class CalendarGrid;
class MonthView;

// What the window reaches of the main window; each may be empty (tests).
struct CalendarWindowLinks {
    QPointer<QMenu> CalendarMenu; // shown while the window is
    // The six calendar buttons of the toolbar, shown or hidden at the asking window's load and
    // unload.
    std::function<void(bool visible, const QWidget* asking)> ViewButtons;
    std::function<void(bool enabled)> MainEnabled; // the main window, off while the window loads
    std::function<void(int view)> PressViewButton; // the toolbar's view button; it calls back
                                                   // calView_Click
    std::function<void(bool enabled)> SectionBarEnabled; // frmMDI::OutlookBarEnabled
    QPointer<QMenu> TaskMenu;                            // pop-up menu of the task side list: Edit
    // Opens a task in the task section's editor (the task section's module switches to it).
    std::function<void(std::int32_t key)> EditTask;
    QPointer<QMenu> GridMenu;        // pop-up menu of the grid: New Appointment, New All Day Event
    QPointer<QMenu> AppointmentMenu; // pop-up menu of a box: Open, Delete
    // The text of a task or contact dragged onto the grid (CalendarItemMimeType names it by
    // section code and key); empty when there is none.
    std::function<QString(int section, std::int32_t key)> DroppedItemText;
};

// Drags between the program's own windows carry only a record's section code and key, as the
// text "<section> <key>" under this application-private type.
inline constexpr const char* CalendarItemMimeType = "application/x-kelvane-record-key";

// A selection label (selArea in the hour grid, selAreaD in the all-day strip), twips.
struct SelectionLabel {
    bool Visible = false;
    double Left = 0;
    double Top = 0;
    double Width = 0;
    double Height = 0;
};

// Mouse pointers of a box, by the numbers the window has always used for them.
namespace BoxPointer {
inline constexpr int Arrow = 1;
inline constexpr int SizeNorthSouth = 7;
inline constexpr int Move = 15;
} // namespace BoxPointer

// One appointment box of the hour grid (appo) or the all-day strip (appoD).
struct AppointmentBox {
    QString Text;    // glyph letters, two blanks, subject (or the subject alone)
    QString Subject; // the text after the glyphs
    std::vector<StatusGlyph> Glyphs;
    QString Tag; // the record key as decimal text
    bool Enabled = true;
    bool Visible = true;
    BoxPlacement Place;                   // twips
    bool Highlighted = false;             // yellow; at most one box is
    int MousePointer = BoxPointer::Arrow; // see BoxPointer
};

// A day header (DLabel).
struct DayHeader {
    QDate Date;
    QString Caption; // weekday name, line break, short date; the grid draws a shorter form of
                     // the date where a narrow column has no room for this one
    QColor Back;
    bool Visible = false;
};

class frmCalendar : public QWidget {
public:
    // today: the window's clock (tests hand in a fixed day).
    explicit frmCalendar(QWidget* parent = nullptr, std::function<QDate()> today = {},
                         CalendarWindowLinks links = {});
    ~frmCalendar() override;

    // --- Public operations, in the order of the window's member table.
    int FirstVisibleRow() const { return geometry_.FirstVisibleRow; }
    void SetFirstVisibleRow(int row) { geometry_.FirstVisibleRow = row; }
    int FirstVisibleRowAtLayout() const { return geometry_.FirstVisibleRowAtLayout; }
    void SetFirstVisibleRowAtLayout(int row) { geometry_.FirstVisibleRowAtLayout = row; }
    int DaysShown() const { return geometry_.DaysShown; }
    void SetDaysShown(int days) { geometry_.DaysShown = days; }
    void calView_Click(int index);
    void calDate_DateClick(const QDate& dateClicked);
    void mnuTodolistEdit();
    void mnuGotoToday();
    void RequeryForm();
    // The idle time-out covers an editor over the window (SectionModule::CoverRecords): the
    // appointments read for the period go, as at the window's end; uncovered, the period is read
    // again, as after the private-records switch.
    void CoverRecords();
    void UncoverRecords();
    void mnuNewAppointment();
    void mnuNewAlldayEvent();
    void mnuCalendarRCAppoDelete();
    void mnuCalendarRCAppoOpen();
    void mnuGotoDate();
    void mnuArchive();
    // Runs an import into the calendar (shell/window/SectionModule.h); the shown period is read
    // anew after it.
    void RunImport(const SectionImport& import);

    // Where the window stands: the month control's date, the day chosen (none until one is) and
    // the first row of the hour grid in sight.
    struct Place {
        QDate Shown;
        QDate Current;
        int FirstVisibleRow = 0;
    };
    Place ShownPlace() const;
    // A window made in place of another (the lock makes the calendar anew) opens where that one
    // stood rather than at today; called before the window is first laid out.
    void OpenAt(const Place& place);

    // --- Operations every view of the window shares (the grid, the month cells).
    // Opens the appointment of key in the editor and reloads after a saved change.
    void OpenAppointment(std::int32_t key);
    // Deletes the appointment of key after asking: a single one after a confirmation, a series
    // in the scope the series-delete question returns, occurrenceStart naming the occurrence
    // chosen. A change that fails is reported and leaves the row as it was. True when a row was
    // changed or deleted.
    bool DeleteAppointmentAt(std::int32_t key, std::int32_t occurrenceStart);

    // A task or contact (its text) dropped on the week frame at x, y (week frame twips): on the
    // hour grid a new one-slot appointment at the row under the pointer, on the all-day strip an
    // all-day event on that day; on a box, outside the day columns or without a text, nothing.
    // The window then shows the new appointment's day. True when a row was written.
    bool DropItem(const QString& subject, double x, double y);
    // The links the window was made with.
    const CalendarWindowLinks& Links() const { return links_; }

    // --- Pointer handling of the grid (twips; X and Y of the hour grid in its own coordinates,
    // midnight at 0; of the all-day strip and the headers in the week frame's; of a box inside
    // the box). Buttons: 1 left, 2 right, 0 none.
    void HourFrame_MouseDown(int button, double x, double y);
    void HourFrame_MouseMove(int button, double x, double y);
    void HourFrame_MouseUp(int button);
    void DayFrame_MouseDown(int button, double x, double y);
    void DLabel_MouseUp(double x, double y);
    void selArea_MouseDown(int button, bool allDay);
    void selArea_DblClick();
    void selAreaD_DblClick();
    void appo_MouseDown(int index, bool allDay, int button, double x, double y);
    void appo_MouseMove(int index, int button, double x, double y);
    void appo_MouseUp(int index, bool allDay, bool releasedOnBox);
    void appo_DblClick(int index, bool allDay);
    // While a box is dragged: the pointer over the week frame (twips of the week frame) and the
    // release there (outside: nothing is stored).
    void DragOver(double x, double y);
    void DragDrop(double x, double y, bool insideFrame);
    // The three timers' ticks (tests tick them by hand; each is a QTimer of that name).
    void tmrDelayBegin_Timer();
    void tmrScrolldelay_Timer();
    // A box being dragged, and the outline's top left corner (week frame twips).
    bool Dragging() const { return dragging_; }
    QPointF DragOutline() const { return dragOutline_; }
    int DragSourceIndex() const { return dragSourceIndex_; }
    bool DragSourceAllDay() const { return dragSourceAllDay_; }

    // --- Loading and drawing.
    void LoadAppointments();
    void ArrangeAppointmentBoxes();
    void LayoutDayColumns();
    void ShowDayHeaders(const QDate& day);
    void VScroll1_Change(int value);
    // The window's resize handling (also run when it is first shown).
    void Form_Resize();

    // --- The month view (the month frame's cells, MonthView.h).
    // Lays the grid out for the window's size.
    void BuildMonthGrid();
    // Writes the dates, week numbers and colours; with setMonth the month of date becomes the
    // month shown. date is marked.
    void FillMonthDates(const QDate& date, bool setMonth);
    void monDayLabel_Click(int index);
    void monDayLabel_DblClick(int index);
    void monDayList_DblClick(int index);
    // entry: the entry under the pointer, -1 for none.
    void monDayList_MouseDown(int index, Qt::MouseButton button, int entry);
    MonthView* monFrame() const { return monFrame_; }

    // --- The task and contact side lists.
    void SetTodoListColumns();
    void LoadTodoList();
    void LoadContactList();
    void optList_Click(int index);
    void cboCat_Click();
    // A press in the task list (pixels of its viewport) and in the contact list: selects the
    // row and, in the task text or on a contact, begins its drag.
    void TodoList_MouseDown(Qt::MouseButton button, const QPoint& point);
    void AddressList_MouseDown(Qt::MouseButton button);
    // Makes the task or contact of section and key, listed under text, the one being dragged.
    void BeginSideListDrag(int section, std::int32_t key, const QString& text);
    // The text of the dragged task or contact of section and key, handed out once: a drop that
    // arrives twice finds no text the second time and creates nothing.
    QString TakeDraggedItemText(int section, std::int32_t key);
    QTreeWidget* TodoList() const { return todoList_; }
    QListWidget* AddressList() const { return addressList_; }
    QComboBox* cboCat() const { return cboCat_; }
    const QString& DraggedItemText() const { return draggedItemText_; }

    // --- The window's state, for the grid and for tests.
    const CalendarGeometry& Geometry() const { return geometry_; }
    const OccurrenceTable& Occurrences() const { return table_; }
    const std::vector<AppointmentBox>& appo() const { return appo_; }
    const std::vector<AppointmentBox>& appoD() const { return appoD_; }
    // Changes whenever the boxes are made anew (their texts and visibility with them).
    std::uint64_t BoxGeneration() const { return boxGeneration_; }
    const std::array<DayHeader, 7>& DLabel() const { return dLabel_; }
    QString weekNr() const { return weekNr_; }
    QString HLabel(int hour) const;
    QString NLabel(int hour) const;
    QDate CurrentDate() const { return currentDate_; }
    bool FirstLayoutPending() const { return firstLayoutPending_; }
    int ClockKind() const { return clockKind_; }
    // A minute count as the box texts show times of day.
    QString FormatTime(std::int32_t minutes) const;
    // How many times the occurrence query ran (tests and measurements).
    int QueryCount() const { return queryCount_; }
    QCalendarWidget* calDate() const { return calDate_; }
    const SelectionLabel& selArea() const { return selArea_; }
    const SelectionLabel& selAreaD() const { return selAreaD_; }
    bool SelectionOnAllDayStrip() const { return selectionOnAllDayStrip_; }
    std::int32_t DraggedBoxStart() const { return draggedBoxStart_; }
    std::int32_t DraggedBoxEnd() const { return draggedBoxEnd_; }
    int ScrollTickCount() const { return scrollTickCount_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildControls();
    void InitViewSettings();
    // The user's calendar preferences as the window last laid itself out for them.
    struct AppliedSettings {
        int AppDuration = 0;
        QTime WorkdayStart;
        QTime WorkdayEnd;
        QTime DisplayFrom;
        int FirstDayOfWeek = 0;
        friend bool operator==(const AppliedSettings&, const AppliedSettings&) = default;
    };
    static AppliedSettings CurrentSettings();
    // Lays the window out anew where the preferences changed since it last did: the grid's rows,
    // the working day's bands, the week's first day in the period, the headers and the month's
    // columns. The appointments are read again by the caller.
    void ApplyChangedSettings();
    void BuildTimeGrid();
    void PlaceSidePanel();
    void PressViewButton(int view);
    void HideDragAndSelection();
    void ShowSelection();
    void ShowSideList();
    void DrawBoxes();
    void FillMonthEntries();
    // The subject of a loaded appointment as the window may show it: empty while it is a
    // hidden private one, or when it is not loaded.
    QString ShownSubjectOf(std::int32_t key) const;
    // Chooses entry in the day list of the current date's cell.
    void SelectEntryOfCurrentDate(int entry);
    void ConnectSideLists();
    void StartDrag();
    void PlaceMonthFrame();
    void calDate_GetDayBold(int year, int month);
    void cmdWeek_MouseDown(int index);
    QDate Today() const;
    QDate CurrentDay() const;
    void AppointmentMouseDown(int index, bool allDay, int button, double x, double y);
    void PopupMenu(QMenu* menu);
    void ReloadAfterChange();
    void AfterEditor(const QDateTime& firstStart);
    void CommitBoxMove(int index, bool allDay);
    void DragOverFeedback(double top, double boxHeight);
    void CancelDrag();
    void HourFrame_DragDrop(double x, double y);
    void DayFrame_DragDrop(double x);
    AppointmentBox* BoxOf(int index, bool allDay);
    // Where a dragged box lands: the box and the left edge of the day column its middle is
    // dropped in. Nothing, with the drag cancelled, when the box is gone or lands outside the
    // day columns (it stays, and nothing is stored).
    struct DropPlace {
        AppointmentBox* Box;
        std::int64_t Left;
    };
    std::optional<DropPlace> DroppedBoxPlace(double x, bool allDay);

    std::function<QDate()> today_;
    CalendarWindowLinks links_;
    CalendarGeometry geometry_;
    OccurrenceResult result_;
    bool resultFilled_ = false;
    OccurrenceTable table_;
    static void WipeBoxes(std::vector<AppointmentBox>& boxes);
    std::vector<AppointmentBox> appo_;
    std::vector<AppointmentBox> appoD_;
    std::array<DayHeader, 7> dLabel_{};
    QString weekNr_;
    QDate currentDate_;
    bool firstLayoutPending_ = true;
    std::optional<Place> openAt_;
    int clockKind_ = 1;
    QString timeSeparator_ = QStringLiteral(":");
    int queryCount_ = 0;
    std::uint64_t boxGeneration_ = 0;
    AppliedSettings appliedSettings_;
    // The entry a left press in a day list chose (0 none, or a masked one), and whether the
    // press turned the grid to another month.
    struct MonthEntryPress {
        std::int32_t Key = 0;
        bool Turned = false;
    };
    MonthEntryPress monthEntryPressed_;
    QSize calendarSize_; // the date control's size hint, taken as the window is built
    int datePanelWidth_ = 0;
    int datePanelHeight_ = 0;
    QString draggedItemText_;
    int draggedSection_ = 0;
    std::int32_t draggedKey_ = 0;

    // Selection and dragging.
    SelectionLabel selArea_;
    SelectionLabel selAreaD_;
    bool selectionOnAllDayStrip_ = false;
    double lastPointerY_ = 0;
    int scrollDirection_ = 1;
    int scrollTickCount_ = 0;
    std::int32_t draggedBoxStart_ = 0;
    std::int32_t draggedBoxEnd_ = 0;
    int dragSourceIndex_ = -1;
    bool dragSourceAllDay_ = false;
    double boxPressX_ = 0;
    double boxPressY_ = 0;
    double lastDragTop_ = -1;
    bool draggedBoxIsRecurring_ = false;
    bool dragging_ = false;
    bool resizing_ = false; // a press on the lower edge of a highlighted box
    std::int32_t pressedBoxEnd_ = 0;
    QPointF dragOutline_;

    QFrame* calFrame_ = nullptr;
    QCalendarWidget* calDate_ = nullptr;
    QWidget* picture1_ = nullptr;
    QPushButton* cmdToday_ = nullptr;
    std::array<QToolButton*, 2> cmdWeek_{};
    CalendarGrid* weekFrame_ = nullptr;
    QScrollBar* vScroll1_ = nullptr;
    MonthView* monFrame_ = nullptr;
    QFrame* listFrame_ = nullptr;
    std::array<QRadioButton*, 2> optList_{};
    QComboBox* cboCat_ = nullptr;
    QTreeWidget* todoList_ = nullptr;
    QListWidget* addressList_ = nullptr;
    QFrame* line1_ = nullptr;
    QTimer* tmrDelayBegin_ = nullptr;
    QTimer* tmrCheckButtonState_ = nullptr;
    QTimer* tmrScrolldelay_ = nullptr;
};

} // namespace kv
