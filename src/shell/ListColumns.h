#pragma once
// The columns of a report list laid out to show their contents whole, and the list filling the
// width its window gives it. Every shown column is at least as wide as its designed width, its
// heading and its widest entry (icon and check box included); what the list's width leaves over
// goes to the stretch columns (the text columns), in proportion to their widths. When the
// columns need more than the list has, the list scrolls sideways instead of cutting them. A
// column the user sized by hand keeps that width and no longer stretches.
#include <QObject>
#include <vector>

class QTreeView;

namespace kv {

class ListColumnLayout : public QObject {
public:
    // designPixels: the designed width of each column (0 for a hidden one); stretch: the columns
    // that take the spare width. The layout belongs to the list.
    ListColumnLayout(QTreeView* list, std::vector<int> designPixels, std::vector<int> stretch);

    // Measures the entries again (after the rows changed) and lays the columns out.
    void Fit();
    // The width a column needs for its contents (at least its designed width).
    int NeededWidth(int column) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Stretch();

    QTreeView* list_;
    QObject* viewport_ = nullptr;
    std::vector<int> design_;
    std::vector<int> stretch_;
    std::vector<int> needed_;
    std::vector<bool> userSized_;
    bool laying_ = false;
};

} // namespace kv
