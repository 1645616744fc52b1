#pragma once
// The week frame of the calendar window: day headers, all-day strip, hour grid and appointment
// boxes, painted from the window's twips model, with the scroll bar VScroll1 at its right. The
// hour grid scrolls behind the headers, as a frame sliding under another would.
#include <QDate>
#include <QHash>
#include <QStringList>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>

class QScrollBar;
class QFont;
class QTextLayout;

namespace kv {

class frmCalendar;

class CalendarGrid : public QWidget {
public:
    CalendarGrid(frmCalendar& window, QWidget* parent);
    ~CalendarGrid() override;
    CalendarGrid(const CalendarGrid&) = delete;
    CalendarGrid& operator=(const CalendarGrid&) = delete;

    QScrollBar* VScroll1() const { return scroll_; }
    // Places the scroll bar from the layout.
    void PlaceScrollBar();
    // Lets go of the subjects laid out for painting, overwriting them, while the boxes go.
    void ForgetSubjects() { ForgetLayouts(); }

    // The box under a point (pixels of this widget): its index in appo (allDay false) or appoD
    // (true); -1 for none. Hidden boxes are not hit.
    int BoxAt(const QPoint& point, bool& allDay) const;

    // The lines day header i shows in its column: the headers' captions where they all fit,
    // else the longest shorter form of their dates in which every shown header fits
    // (TextFitting.h), so that the headers read alike.
    QStringList HeaderLines(int i) const;

    // The font the hour labels are painted in: 13.5 points, or smaller where the widest of the
    // clock's hour labels would not fit the room left of its minute marks.
    QFont HourLabelFont() const;

    // Twips to this widget's pixels and back (shell/services/Twips.h does the conversion).
    double PixelsPerTwipX() const;
    double PixelsPerTwipY() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // What a press landed on; the moves and the release go there while the button is held.
    enum class Target { None, HourFrame, DayFrame, Header, Box, Label };
    struct Hit {
        Target target = Target::None;
        int box = -1;
        bool allDay = false;
    };
    Hit HitAt(const QPointF& twips) const;
    QPointF ToTwips(const QPoint& pixels) const;
    // A point of the week frame in the coordinates of the hour grid (midnight at 0).
    double HourY(double y) const;
    void UpdateCursor(const Hit& hit);
    // The subject of a box laid out in lines for its width, first-line indent and height.
    // widths holds the texts measured so far in font, for the caller to share among the boxes
    // of one paint.
    std::shared_ptr<QTextLayout> SubjectLayout(const QString& text, const QFont& font, double width,
                                               double indent, double height,
                                               QHash<QString, double>& widths) const;
    void ForgetUnshownLayouts() const;

    // A subject laid out for one box size: its text and the three lengths (pixels) it was
    // broken for, compared exactly.
    struct LayoutKey {
        QString Text;
        double Width = 0;
        double Indent = 0;
        double Height = 0;
        friend bool operator==(const LayoutKey&, const LayoutKey&) = default;
        friend size_t qHash(const LayoutKey& key, size_t seed = 0)
        {
            return qHashMulti(seed, key.Text, key.Width, key.Indent, key.Height);
        }
    };
    using SubjectLayouts = QHash<LayoutKey, std::shared_ptr<QTextLayout>>;
    // Lets go of a laid-out subject, its text and its lines overwritten; the entry after it.
    SubjectLayouts::iterator ForgetLayout(SubjectLayouts::iterator at) const;
    // Lets go of the lines' layouts no subject leads to any more (every one with all).
    void ForgetLineLayouts(bool all) const;
    void ForgetLayouts() const;

    // The lines of the day headers as last fitted: for the first header's date, the number of
    // days shown, the column width and the locale.
    struct FittedHeaders {
        QDate First;
        int Days = 0;
        double Width = -1;
        QString Locale;
        std::array<QStringList, 7> Lines;
    };
    mutable FittedHeaders headerLines_;

    frmCalendar& window_;
    QScrollBar* scroll_ = nullptr;
    Hit grab_;
    mutable SubjectLayouts subjectLayouts_;
    // The same layouts by the lines they hold (LayoutKey's Text; its Height unused).
    mutable SubjectLayouts lineLayouts_;
    // The boxes' generation the cache was last pruned for: the same boxes show the same texts.
    mutable std::uint64_t prunedGeneration_ = ~std::uint64_t{0};
};

} // namespace kv
