#pragma once
// Controls that show a text the user wrote (a name, a field, a record's caption), of any length a
// record holds: each takes the room its window gives it and shows the start of the text, a longer
// one cut with "…", and the text in its tip. A long text never makes a control, and with it its
// window, wider: the window keeps its size and every control its place.
#include <QLabel>
#include <QString>

class QComboBox;

namespace kv {

// The longest tip: a text up to this many characters is shown whole in a control's tip, a longer
// one by its start and "…".
inline constexpr int kLongestTip = 300;
QString LongTextTip(const QString& text);

// A label of the user's text on one line. It asks for the width of its text up to `widest`
// pixels (0: as much as 30 average characters), may be made as narrow as "…", and shows what its
// width holds of the start, with the text in its tip when cut. Its text stays the whole text.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent = nullptr, int widest = 0);

    // Whether the text shown is cut.
    bool Cut() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int Widest() const;
    int widest_;
};

// A drop-down of the user's names keeps the width its window gives it: it asks for room for its
// longest entry up to `characters` characters, shows the start of a longer choice with "…" and the
// choice in its tip, and its list opens no wider than the screen, a long entry cut the same way.
void KeepDropDownWidth(QComboBox* combo, int characters = 20);

} // namespace kv
