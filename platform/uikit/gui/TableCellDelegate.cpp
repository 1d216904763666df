// Rows drawn from roles: the header's title in small capitals, a cell's texts, image and accessory placed by its
// style, or a custom cell's content placed by its own rules; colours come from the palette (system colours resolve
// light or dark there), fonts from the view.
#include "TableCellDelegate.h"

#include "PlotPainter.h"
#include "SectionedTableModel.h"
#include "UIKitPrivate.h"

#include <QAbstractItemView>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace uikitgui {
namespace {

// Row geometry in pixels: kMargin is the left inset (the right side keeps half of it), kImageSize
// the square an image is fitted into, kVerticalPadding the space above and below the texts when a
// row's height is measured.
constexpr int kMargin = 16;
constexpr int kImageSize = 29;
constexpr int kImageGap = 12;
constexpr int kAccessoryWidth = 22;
constexpr int kVerticalPadding = 9;

// The roles a cell of a standard style is drawn from.
struct CellRoles {
    QString text, detail;
    QIcon image;
    UITableViewCellStyle style = UITableViewCellStyle::Default;
    UITableViewCellAccessoryType accessory = UITableViewCellAccessoryType::None;
    QVariant textColor, detailColor;
    // of() overwrites these; a role the model lacks reads as 0 through toInt, which textHeight
    // treats as unlimited wrapping.
    int textLines = 1, detailLines = 1;

    static CellRoles of(const QModelIndex& index) {
        CellRoles r;
        r.text = index.data(Qt::DisplayRole).toString();
        r.detail = index.data(SectionedTableModel::DetailRole).toString();
        r.image = index.data(Qt::DecorationRole).value<QIcon>();
        r.style = static_cast<UITableViewCellStyle>(index.data(SectionedTableModel::StyleRole).toInt());
        r.accessory = static_cast<UITableViewCellAccessoryType>(index.data(SectionedTableModel::AccessoryRole).toInt());
        r.textColor = index.data(SectionedTableModel::TextColorRole);
        r.detailColor = index.data(SectionedTableModel::DetailColorRole);
        r.textLines = index.data(SectionedTableModel::TextLinesRole).toInt();
        r.detailLines = index.data(SectionedTableModel::DetailLinesRole).toInt();
        return r;
    }
};

// Rectangles in the coordinates of the rect given to layoutCell; a part the cell lacks stays an
// empty rect. height is what the texts need plus padding, and only sizeHint reads it.
struct CellLayout {
    QRect image;
    QRect text;
    QRect detail;
    QRect accessory;
    int height = 0;
};

// Empty text takes no room, and one line takes the font's height. Otherwise the text is wrapped in
// a box of the given width (at least 10) and a very tall height, and a count above 1 caps it: at a
// line spacing of 17, text wrapping to 5 lines with lines = 3 gives 51. A count of zero or less
// keeps the full wrapped height.
int textHeight(const QFont& font, const QString& text, int width, long lines) {
    const QFontMetrics metrics(font);
    if (text.isEmpty()) return 0;
    if (lines == 1) return metrics.height();
    const int wrapped = metrics.boundingRect(QRect(0, 0, std::max(width, 10), 100000), Qt::TextWordWrap, text).height();
    if (lines > 1) return std::min(wrapped, static_cast<int>(lines) * metrics.lineSpacing());
    return wrapped;
}

// Space is taken from the edges inward: the accessory from the right, then the image from the
// left, and the texts share what remains. For a rect at x 0 and 375 wide, left starts at 16 and
// right at 366; an accessory sits at 344 and moves right to 340, an image moves left to 57,
// leaving the texts 283 wide.
CellLayout layoutCell(const CellRoles& cell, const QRect& rect, const QWidget* widget) {
    CellLayout layout;
    int left = rect.left() + kMargin;
    int right = rect.right() - kMargin / 2;
    if (cell.accessory != UITableViewCellAccessoryType::None) {
        layout.accessory = QRect(right - kAccessoryWidth, rect.top(), kAccessoryWidth, rect.height());
        right -= kAccessoryWidth + 4;
    }
    if (!cell.image.isNull()) {
        layout.image = QRect(left, rect.top() + (rect.height() - kImageSize) / 2, kImageSize, kImageSize);
        left += kImageSize + kImageGap;
    }
    const int width = right - left;
    const QFont main = mainFont(widget);
    const QFont small = detailFont(widget);
    if (cell.style == UITableViewCellStyle::Subtitle) {
        const int textH = textHeight(main, cell.text, width, cell.textLines);
        const int detailH = textHeight(small, cell.detail, width, cell.detailLines);
        // The 2-pixel gap appears only when both texts are present.
        const int gap = detailH > 0 && textH > 0 ? 2 : 0;
        layout.height = textH + gap + detailH + 2 * kVerticalPadding;
        // The two texts are centred as a block, but never closer to the top than the padding.
        const int top = rect.top() + std::max(kVerticalPadding, (rect.height() - (textH + gap + detailH)) / 2);
        layout.text = QRect(left, top, width, textH);
        layout.detail = QRect(left, top + textH + gap, width, detailH);
    } else if (cell.style == UITableViewCellStyle::Default) {
        const int textH = textHeight(main, cell.text, width, cell.textLines);
        layout.height = textH + 2 * kVerticalPadding;
        // The text area spans the whole row; the painter centres the text vertically in it.
        layout.text = QRect(left, rect.top(), width, rect.height());
    } else {
        // Main text on the left, detail text beside it; a long detail wraps in its half.
        const int half = width / 2;
        const int textH = textHeight(main, cell.text, half, cell.textLines);
        const int detailH = textHeight(small, cell.detail, width - half, cell.detailLines);
        // Main text and detail sit side by side, so the taller of the two sets the row's height.
        layout.height = std::max(textH, detailH) + 2 * kVerticalPadding;
        layout.text = QRect(left, rect.top(), half, rect.height());
        layout.detail = QRect(left + half, rect.top(), width - half, rect.height());
    }
    return layout;
}

// Measured at the viewport's width when the option comes from an item view, else at the option's
// own width.
int viewWidth(const QStyleOptionViewItem& option) {
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget)) return view->viewport()->width();
    return option.rect.width();
}

// A frame in points relative to the row, rounded to whole pixels and moved to the row's corner:
// origin (10.4, 5.6) and size (20.5, 10) in a row whose top-left is (0, 100) give QRect(10, 106,
// 21, 10).
QRect toQRect(const CGRect& frame, const QRect& row) {
    return QRect(row.left() + static_cast<int>(std::lround(frame.origin.x)),
                 row.top() + static_cast<int>(std::lround(frame.origin.y)),
                 static_cast<int>(std::lround(frame.size.width)), static_cast<int>(std::lround(frame.size.height)));
}

// Any value other than Center or Right is drawn left-aligned.
Qt::Alignment alignmentOf(NSTextAlignment alignment) {
    switch (alignment) {
    case NSTextAlignment::Center: return Qt::AlignHCenter;
    case NSTextAlignment::Right: return Qt::AlignRight;
    case NSTextAlignment::Left: break;
    }
    return Qt::AlignLeft;
}

} // namespace

QSize TableCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int width = viewWidth(option);
    // A titled header is the header font's height plus 22 in a grouped table or plus 10 in a plain
    // one. An untitled header keeps 18 in a grouped table and collapses to 0 in a plain one.
    if (index.data(SectionedTableModel::IsHeaderRole).toBool()) {
        const bool titled = !index.data(Qt::DisplayRole).toString().isEmpty();
        return QSize(width, titled ? QFontMetrics(headerFont(option.widget)).height() + (grouped_ ? 22 : 10)
                                   : (grouped_ ? 18 : 0));
    }
    const double fixed = index.data(SectionedTableModel::HeightRole).toDouble();
    // A positive height from the table's delegate wins over any measuring.
    if (fixed > 0) return QSize(width, static_cast<int>(std::lround(fixed)));
    // A custom cell uses its own positive height, otherwise the table's row height.
    if (index.data(SectionedTableModel::ContentRole).isValid()) {
        const double own = index.data(SectionedTableModel::ContentHeightRole).toDouble();
        return QSize(width, static_cast<int>(std::lround(own > 0 ? own : rowHeight_)));
    }
    // A standard cell is measured at zero row height and never drops below the table's row height:
    // a Subtitle cell with texts 20 and 16 high needs 20 + 2 + 16 + 18 = 56, above the default 44.
    const auto layout = layoutCell(CellRoles::of(index), QRect(0, 0, width, 0), option.widget);
    return QSize(width, std::max(layout.height, static_cast<int>(std::lround(rowHeight_))));
}

void TableCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Saved and restored around the row, so the pen, brush, font and hints set here do not carry
    // over to the next row painted.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (index.data(SectionedTableModel::IsHeaderRole).toBool()) {
        paintHeader(painter, option, index);
    } else {
        const QPalette& palette = option.palette;
        const QRect rect = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        // The background goes first, so the separator and the content draw over it.
        painter->fillRect(rect, selected ? palette.color(QPalette::Highlight) : palette.color(QPalette::Base));
        // A hairline between the rows of a section.
        if (index.row() + 1 < index.model()->rowCount(index.parent())) {
            painter->setPen(QPen(toQColor(UIColor::separatorColor(), palette), 0));
            painter->drawLine(rect.left() + kMargin, rect.bottom(), rect.right(), rect.bottom());
        }
        if (index.data(SectionedTableModel::ContentRole).isValid())
            paintContent(painter, option, index);
        else
            paintStandardCell(painter, option, index);
    }
    painter->restore();
}

void TableCellDelegate::paintHeader(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    // Headers fill with the Window colour, the one the view's viewport is given, rather than the
    // cells' Base.
    painter->fillRect(option.rect, option.palette.color(QPalette::Window));
    const QString title = index.data(Qt::DisplayRole).toString();
    if (title.isEmpty()) return;
    painter->setFont(headerFont(option.widget));
    painter->setPen(toQColor(UIColor::secondaryLabelColor(), option.palette));
    // The title sits at the bottom of the header, 6 pixels above its lower edge.
    painter->drawText(option.rect.adjusted(kMargin, 0, -kMargin, -6), Qt::AlignLeft | Qt::AlignBottom, title);
}

void TableCellDelegate::paintStandardCell(QPainter* painter, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const {
    const QPalette& palette = option.palette;
    const bool selected = option.state & QStyle::State_Selected;
    const CellRoles cell = CellRoles::of(index);
    // Laid out again against the actual row rect, so the positions fit the height the row was
    // given rather than the zero-height measure.
    const auto layout = layoutCell(cell, option.rect, option.widget);
    if (!cell.image.isNull()) {
        if (selected) {
            // On the highlight the image sits on a badge of the base colour, so a blue symbol stays visible and a
            // coloured one keeps its colours.
            painter->setPen(Qt::NoPen);
            painter->setBrush(palette.color(QPalette::Base));
            painter->drawRoundedRect(QRectF(layout.image).adjusted(-3, -3, 3, 3), 7, 7);
        }
        cell.image.paint(painter, layout.image);
    }
    const QColor highlighted = palette.color(QPalette::HighlightedText);
    // A selected row draws every label in the highlighted text colour; otherwise in the cell's
    // colour, or the given fallback when the cell has none.
    auto colorOf = [&](const QVariant& color, const UIColor& fallback) {
        return selected ? highlighted : toQColor(color.isValid() ? color.value<UIColor>() : fallback, palette);
    };
    auto drawLabel = [&](const QString& label, int lines, const QRect& area, const QFont& font, const QColor& color,
                         Qt::Alignment alignment) {
        // A single-line label is cut with an ellipsis to fit its width; any other line count is
        // word-wrapped inside the area.
        if (label.isEmpty() || area.isEmpty()) return;
        painter->setFont(font);
        painter->setPen(color);
        const QString text = lines == 1 ? QFontMetrics(font).elidedText(label, Qt::ElideRight, area.width()) : label;
        painter->drawText(area, static_cast<int>(alignment) | (lines == 1 ? Qt::TextSingleLine : Qt::TextWordWrap),
                          text);
    };
    const bool subtitle = cell.style == UITableViewCellStyle::Subtitle;
    // Subtitle texts hang from the top of their measured areas; in the other styles they are
    // centred in full-height areas.
    const Qt::Alignment textAlign = subtitle ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignLeft | Qt::AlignVCenter;
    drawLabel(cell.text, cell.textLines, layout.text, mainFont(option.widget),
              colorOf(cell.textColor, UIColor::labelColor()), textAlign);
    // Outside Subtitle the detail is right-aligned, so it sits against the accessory or the right
    // margin.
    drawLabel(cell.detail, cell.detailLines, layout.detail, detailFont(option.widget),
              colorOf(cell.detailColor, UIColor::secondaryLabelColor()),
              subtitle ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignRight | Qt::AlignVCenter);
    // A right-pointing chevron 6 wide and 12 high, centred in the accessory area; a checkmark is a
    // tick, blue unless selected; any other accessory type draws nothing here.
    if (cell.accessory == UITableViewCellAccessoryType::DisclosureIndicator) {
        const QPoint c = layout.accessory.center();
        QPainterPath chevron;
        chevron.moveTo(c.x() - 3, c.y() - 6);
        chevron.lineTo(c.x() + 3, c.y());
        chevron.lineTo(c.x() - 3, c.y() + 6);
        painter->setPen(QPen(selected ? highlighted : toQColor(UIColor::secondaryLabelColor(), palette), 2,
                             Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->drawPath(chevron);
    } else if (cell.accessory == UITableViewCellAccessoryType::Checkmark) {
        painter->setPen(QPen(selected ? highlighted : toQColor(UIColor::systemBlueColor(), palette), 2));
        const QPoint c = layout.accessory.center();
        painter->drawPolyline(
            QPolygon({QPoint(c.x() - 6, c.y()), QPoint(c.x() - 2, c.y() + 4), QPoint(c.x() + 6, c.y() - 5)}));
    }
}

void TableCellDelegate::paintContent(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    const auto content = index.data(SectionedTableModel::ContentRole).value<UITableViewCellContent>();
    const QRect row = option.rect;
    const CGSize size = CGSizeMake(row.width(), row.height());
    // Images, then plots, then texts are drawn, so texts lie on top of anything they overlap. An
    // entry without an image is skipped.
    for (const auto& image : content.images) {
        if (!image.image) continue;
        const QRect area = toQRect(image.placement.frameInRow(size, content.fixedWidth), row);
        uikitImageIcon(*image.image).paint(painter, area, Qt::AlignCenter);
    }
    for (const auto& plot : content.plots) {
        const QRect area = toQRect(plot.placement.frameInRow(size, content.fixedWidth), row);
        // A plot whose frame comes out empty is not drawn.
        if (!area.isEmpty()) paintPlot(*painter, QRectF(area), plot.data, option.palette, detailFont(option.widget));
    }
    const bool selected = option.state & QStyle::State_Selected;
    for (const auto& text : content.texts) {
        if (text.text.empty()) continue;
        const QRect area = toQRect(text.placement.frameInRow(size, content.fixedWidth), row);
        if (area.isEmpty()) continue;
        painter->setFont(mainFont(option.widget));
        painter->setPen(selected ? option.palette.color(QPalette::HighlightedText)
                                 : toQColor(text.color, option.palette));
        const QString shown = QString::fromStdString(text.text);
        // Only a count of exactly 1 keeps the text on one line with an ellipsis; any other count
        // wraps within the area.
        const bool wraps = text.numberOfLines != 1;
        painter->drawText(area,
                          static_cast<int>(alignmentOf(text.alignment) | Qt::AlignVCenter) |
                              (wraps ? Qt::TextWordWrap : Qt::TextSingleLine),
                          wraps ? shown
                                : QFontMetrics(painter->font()).elidedText(shown, Qt::ElideRight, area.width()));
    }
}

} // namespace uikitgui
