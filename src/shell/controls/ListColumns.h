#pragma once
// The columns of a report list laid out to fill the list's width and never to run past it. Every
// column that holds dates, numbers or marks keeps the width its widest entry needs; the text
// columns share the rest: when the list is wide they grow, when it is narrow they give up width,
// down to their headings, and their long entries end in "…". An entry cut short shows its whole
// text as its tool tip. A column the user sized by hand keeps that width and no longer stretches.
#include <QObject>
#include <vector>

class QAbstractItemView;
class QTreeView;

namespace kv {

// One shown column's claim on its list's width, in pixels.
struct ColumnClaim {
    int Needed = 0; // shows its widest entry whole
    int Least = 0;  // the narrowest it may be cut to; no more than Needed
    int Weight = 0; // its share when width is handed out or taken back; 0 keeps Needed
};

// The widths of the columns for a list of the given inner width. Columns of weight 0 get what
// they need. When every column fits, the weighted columns share what is left over in proportion
// to what they need; when not, they are cut in proportion to their weights, none below its
// least and none above its need, so that the columns end exactly at the list's edge. Only when
// even the least widths do not fit do the columns run past the edge (the list then scrolls).
std::vector<int> FitColumnWidths(const std::vector<ColumnClaim>& columns, int available);

// While the view lives, pointing at an entry that its column (or the view) cuts short shows the
// entry's whole text as a tool tip. An entry with a tool tip of its own keeps that one.
void ShowWholeTextInTips(QAbstractItemView* view);

class ListColumnLayout : public QObject {
public:
    // designPixels: the designed width of each column (0 for a hidden one); stretch: the text
    // columns, which take the spare width and give it up. The layout belongs to the list.
    ListColumnLayout(QTreeView* list, std::vector<int> designPixels, std::vector<int> stretch);

    // Measures the entries again (after the rows changed) and lays the columns out.
    void Fit();
    // The width a column needs for its contents (at least its designed width).
    int NeededWidth(int column) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Stretch();
    // The width the widest entry of a column needs, as the view's own measure gives it.
    int EntriesWidth(int column) const;

    QTreeView* list_;
    QObject* viewport_ = nullptr;
    std::vector<int> design_;
    std::vector<int> stretch_;
    std::vector<int> needed_;
    std::vector<int> least_;
    std::vector<bool> userSized_;
    bool laying_ = false;
};

} // namespace kv
