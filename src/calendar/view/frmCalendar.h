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

#include <QDate>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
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
    QPointer<QMenu> CalendarMenu;                  // shown while the window is
    std::function<void(bool visible)> ViewButtons; // the six calendar buttons of the toolbar
    std::function<void(bool enabled)> MainEnabled; // the main window, off while the window loads
    std::function<void(int view)> PressViewButton; // the toolbar's view button; it calls back
                                                   // calView_Click
    // The calendar imports of the import subsystem ("Outlook" or "Palm"); true when rows were
    // written.
    std::function<bool(const QString& source)> Import;
    std::function<void(bool enabled)> SectionBarEnabled; // frmMDI::OutlookBarEnabled
    // Pops up a menu of the main window by name ("mnuCalendarRC", "mnuCalendarAppoRC",
    // "mnuCalendarTodoRC") and returns when it has closed.
    std::function<void(const char* menu)> PopupMenu;
    // Opens a task in the task section's editor (the task section's module switches to it).
    std::function<void(std::int32_t key)> EditTask;
};

// A task or contact dragged from the side list: its text and the drag's number, which makes a
// drop that arrives twice count once.
struct SideListDrag {
    std::uint64_t Serial = 0;
    QString Text;
};

// One appointment box of the hour grid (appo) or the all-day strip (appoD).
struct AppointmentBox {
    QString Text;    // glyph letters, two blanks, subject (or the subject alone)
    QString Subject; // the text after the glyphs
    std::vector<StatusGlyph> Glyphs;
    QString Tag; // the record key as decimal text
    bool Enabled = true;
    bool Visible = true;
    BoxPlacement Place; // twips
};

// A day header (DLabel).
struct DayHeader {
    QString Caption; // weekday name, line break, short date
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
    void mnuNewAppointment();
    void mnuNewAlldayEvent();
    void mnuCalendarRCAppoDelete();
    void mnuCalendarRCAppoOpen();
    void mnuGotoDate();
    void mnuArchive();
    void Import(const QString& source);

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
    // The drag a press in a side list begins (also what the drop reads).
    SideListDrag BeginSideListDrag(const QString& text);
    // A task or contact dropped on the week frame at a point (its pixels): one new single
    // appointment at the row under the point (one duration long), or an all-day event on the
    // strip's day. Nothing on a box, outside the day columns, or for a drag already dropped.
    // True when a row was written.
    bool DropSideListItem(const SideListDrag& drag, const QPoint& point);
    QTreeWidget* TodoList() const { return todoList_; }
    QListWidget* AddressList() const { return addressList_; }
    QComboBox* cboCat() const { return cboCat_; }
    const QString& DraggedItemText() const { return draggedItemText_; }

    // --- The window's state, for the grid and for tests.
    const CalendarGeometry& Geometry() const { return geometry_; }
    const OccurrenceTable& Occurrences() const { return table_; }
    const std::vector<AppointmentBox>& appo() const { return appo_; }
    const std::vector<AppointmentBox>& appoD() const { return appoD_; }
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

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildControls();
    void InitViewSettings();
    void BuildTimeGrid();
    void PlaceSidePanel();
    void PressViewButton(int view);
    void HideDragAndSelection();
    void ShowSelection();
    void ShowSideList();
    void DrawBoxes();
    void FillMonthEntries();
    void ConnectSideLists();
    void StartDrag(const SideListDrag& drag);
    void PlaceMonthFrame();
    void calDate_GetDayBold(int year, int month);
    void cmdWeek_MouseDown(int index);
    QDate Today() const;

    std::function<QDate()> today_;
    CalendarWindowLinks links_;
    CalendarGeometry geometry_;
    OccurrenceResult result_;
    bool resultFilled_ = false;
    OccurrenceTable table_;
    std::vector<AppointmentBox> appo_;
    std::vector<AppointmentBox> appoD_;
    std::array<DayHeader, 7> dLabel_{};
    QString weekNr_;
    QDate currentDate_;
    bool firstLayoutPending_ = true;
    int clockKind_ = 1;
    QString timeSeparator_ = QStringLiteral(":");
    int queryCount_ = 0;
    int datePanelWidth_ = 0;
    int datePanelHeight_ = 0;
    QString draggedItemText_;
    std::uint64_t dragSerial_ = 0;
    std::uint64_t droppedSerial_ = 0;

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
