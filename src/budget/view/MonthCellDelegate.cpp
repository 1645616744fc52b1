#include "budget/view/MonthCellDelegate.h"

#include "storage/Wipe.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QTextOption>

namespace kv {
namespace {

// Far more than a screen of cells: a list resized or scrolled over many rows starts afresh
// rather than holding every text it ever showed.
constexpr std::size_t kHeldTexts = 4096;

// Lays text out in lines of width as the style does; the count of lines.
int LayOutLines(QTextLayout& layout, int width)
{
    int lines = 0;
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
        ++lines;
    }
    layout.endLayout();
    return lines;
}

} // namespace

struct MonthCellDelegate::LaidText {
    std::unique_ptr<QTextLayout> Layout; // of the text drawn: the cell's, or its elided form
    QString Elided;                      // the elided form, when drawn
    QSize Bounds; // the cell's whole text's bounds, which place the drawn text vertically

    ~LaidText()
    {
        Layout.reset();
        WipeString(Elided);
    }
};

std::size_t MonthCellDelegate::TextKeyHash::operator()(const TextKey& key) const
{
    return qHashMulti(0, key.Text, key.Width, key.Alignment, key.Direction, key.ElideMode);
}

MonthCellDelegate::MonthCellDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

MonthCellDelegate::~MonthCellDelegate()
{
    ForgetTexts();
}

void MonthCellDelegate::initStyleOption(QStyleOptionViewItem* option,
                                        const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // A blank draws nothing, yet the style would lay it out and shape it like any text.
    if (option->text == QLatin1String(" "))
        option->text.clear();
}

void MonthCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QWidget* widget = cell.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();

    // The style draws a cell's text after its background and before the focus frame; a cell
    // with anything drawn between or over them is the style's alone.
    constexpr auto drawnBeside = QStyleOptionViewItem::HasDecoration |
                                 QStyleOptionViewItem::HasCheckIndicator |
                                 QStyleOptionViewItem::WrapText;
    const LaidText* laid = nullptr;
    QRect textRect;
    if (!cell.text.isEmpty() && !(cell.features & drawnBeside) &&
        !(cell.state & (QStyle::State_HasFocus | QStyle::State_Editing))) {
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget)
                       .adjusted(margin, 0, -margin, 0);
        laid = LaidOut(cell, textRect.width());
    }
    if (!laid) {
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
        return;
    }

    // Under the text, the style fills a selected, hovered or coloured cell alone; a plain
    // cell's call would only work out the style's colours again, cell by cell.
    if ((cell.state & (QStyle::State_Selected | QStyle::State_MouseOver)) ||
        cell.backgroundBrush.style() != Qt::NoBrush) {
        cell.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
    }
    QPalette::ColorGroup group =
        cell.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(cell.state & QStyle::State_Active))
        group = QPalette::Inactive;
    painter->save();
    painter->setClipRect(cell.rect);
    painter->setPen(cell.palette.color(
        group, cell.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    const QRect placed =
        QStyle::alignedRect(Qt::LayoutDirectionAuto, cell.displayAlignment, laid->Bounds, textRect);
    laid->Layout->draw(painter, QPointF(textRect.x(), placed.top()));
    painter->restore();
}

const MonthCellDelegate::LaidText* MonthCellDelegate::LaidOut(const QStyleOptionViewItem& cell,
                                                              int width) const
{
    if (!(cell.font == font_)) {
        ForgetTexts();
        font_ = cell.font;
    }
    TextKey key{cell.text, width, static_cast<int>(cell.displayAlignment),
                static_cast<int>(cell.direction), static_cast<int>(cell.textElideMode)};
    if (const auto found = laid_.find(key); found != laid_.end())
        return found->second->Layout ? found->second.get() : nullptr;
    if (laid_.size() >= kHeldTexts)
        ForgetTexts();

    QTextOption textOption;
    textOption.setWrapMode(QTextOption::ManualWrap);
    textOption.setTextDirection(cell.direction);
    textOption.setAlignment(QStyle::visualAlignment(cell.direction, cell.displayAlignment));
    const auto layOut = [&](const QString& text) {
        auto layout = std::make_unique<QTextLayout>(text, cell.font);
        layout->setTextOption(textOption);
        // Its shaped glyphs are what is worth keeping: without them every draw shapes again.
        layout->setCacheEnabled(true);
        return layout;
    };

    auto laid = std::make_unique<LaidText>();
    // A text over several lines, or with the variants of a multi-length text that the font
    // metrics' elision picks from, is drawn by the style as it always is.
    laid->Layout = layOut(cell.text);
    const bool oneLine = LayOutLines(*laid->Layout, width) == 1 && !cell.text.contains(QChar(0x9c));
    if (oneLine) {
        laid->Bounds = laid->Layout->boundingRect().size().toSize();
        if (laid->Layout->lineAt(0).naturalTextWidth() > width) {
            laid->Elided = QFontMetrics(cell.font).elidedText(cell.text, cell.textElideMode, width);
            laid->Layout = layOut(laid->Elided);
            LayOutLines(*laid->Layout, width);
        }
    } else {
        laid->Layout.reset();
    }
    const LaidText* held = oneLine ? laid.get() : nullptr;
    laid_.emplace(std::move(key), std::move(laid));
    return held;
}

void MonthCellDelegate::ForgetTexts() const
{
    while (!laid_.empty()) {
        auto node = laid_.extract(laid_.begin());
        node.mapped().reset();
        WipeString(node.key().Text);
    }
}

} // namespace kv
