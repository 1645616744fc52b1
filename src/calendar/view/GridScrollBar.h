#pragma once
// The week frame's scroll bar. The style paints a tall bar in pieces spread over the program's
// painting threads, which costs more than all the week's hour lines; a bar at rest (nothing of
// it pointed at or held) is painted once per look and copied after, by every week frame of the
// process.
#include <QScrollBar>

namespace kv {

class GridScrollBar : public QScrollBar {
public:
    explicit GridScrollBar(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kv
