// The week frame's scroll bar shows the very pixels a plain scroll bar in the same state shows,
// whether its picture is painted now, copied from another bar's, or stale after a change.
#include "calendar/view/GridScrollBar.h"

#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

using namespace kv;

namespace {

struct BarState {
    QSize Size;
    int Maximum = 0;
    int PageStep = 1;
    int Value = 0;
    bool Enabled = true;
};

void Apply(QScrollBar& bar, const BarState& state)
{
    bar.resize(state.Size);
    bar.setRange(0, state.Maximum);
    bar.setPageStep(state.PageStep);
    bar.setValue(state.Value);
    bar.setEnabled(state.Enabled);
}

} // namespace

TEST(GridScrollBar, PaintsAsAPlainScrollBarInEveryState)
{
    // A tall bar at rest, the same again (copied), moved by a row, at its ends, another height,
    // without range, and disabled; then back to the first state after the others.
    const std::vector<BarState> states = {
        {{18, 732}, 212, 60, 96}, {{18, 732}, 212, 60, 96},        {{18, 732}, 212, 60, 97},
        {{18, 732}, 212, 60, 0},  {{18, 732}, 212, 60, 212},       {{18, 400}, 212, 60, 97},
        {{18, 400}, 0, 60, 0},    {{18, 732}, 212, 60, 96, false}, {{18, 732}, 212, 60, 96},
    };
    QScrollBar plain(Qt::Vertical);
    // Two week frames' bars: the second one's first picture may be the first one's.
    GridScrollBar first(nullptr);
    GridScrollBar second(nullptr);
    for (std::size_t i = 0; i < states.size(); ++i) {
        Apply(plain, states[i]);
        const QImage expected = plain.grab().toImage();
        for (GridScrollBar* bar : {&first, &second}) {
            Apply(*bar, states[i]);
            EXPECT_EQ(bar->grab().toImage(), expected) << "state " << i;
            // Painted again without a change: the kept picture.
            EXPECT_EQ(bar->grab().toImage(), expected) << "state " << i << " again";
        }
    }
}
