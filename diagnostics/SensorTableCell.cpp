// The sensor card's cell: its subviews, their arrangement, and the binding of a card.
#include "SensorTableCell.h"

namespace {

constexpr CGFloat kMargin = 16;
constexpr CGFloat kIconSide = 44;
constexpr CGFloat kLineTop = 10;
constexpr CGFloat kLineHeight = 24;
constexpr CGFloat kCaptionShare =
    0.6; // of the text area: the longest caption, "Relative Altitude", fits a narrow column

// Arranges the card whatever width the table gives it: icon at the left, centred vertically; the lines from the top
// of the text area, captions left and values right; the message over the whole text area.
class SensorCardView : public UIView {
public:
    std::shared_ptr<UIImageView> icon;
    std::shared_ptr<UILabel> message;
    std::shared_ptr<UILabel> captions[4], values[4];

    void layoutSubviews() override {
        const CGRect area = bounds();
        const CGFloat height = area.size.height, width = area.size.width;
        icon->setFrame({{kMargin, (height - kIconSide) / 2}, {kIconSide, kIconSide}});
        const CGFloat textLeft = kMargin * 2 + kIconSide;
        const CGFloat textWidth = std::max<CGFloat>(0, width - textLeft - kMargin);
        message->setFrame({{textLeft, 0}, {textWidth, height}});
        const CGFloat captionWidth = textWidth * kCaptionShare;
        for (int i = 0; i < 4; ++i) {
            const CGFloat top = kLineTop + i * kLineHeight;
            captions[i]->setFrame({{textLeft, top}, {captionWidth, kLineHeight}});
            values[i]->setFrame({{textLeft + captionWidth, top}, {textWidth - captionWidth, kLineHeight}});
        }
    }
};

std::shared_ptr<UILabel> makeLabel(NSTextAlignment alignment, const UIColor& color) {
    auto label = std::make_shared<UILabel>();
    label->setTextAlignment(alignment);
    label->setTextColor(color);
    return label;
}

} // namespace

SensorTableCell::SensorTableCell(std::string reuseIdentifier)
    : UITableViewCell(UITableViewCellStyle::Default, std::move(reuseIdentifier)) {
    auto card = std::make_shared<SensorCardView>();
    card->icon = std::make_shared<UIImageView>();
    card->message = makeLabel(NSTextAlignment::Center, UIColor::secondaryLabelColor());
    card->message->setNumberOfLines(0);
    card->addSubview(card->icon);
    for (int i = 0; i < 4; ++i) {
        card->captions[i] = makeLabel(NSTextAlignment::Left, UIColor::secondaryLabelColor());
        card->values[i] = makeLabel(NSTextAlignment::Right, UIColor::labelColor());
        card->addSubview(card->captions[i]);
        card->addSubview(card->values[i]);
    }
    card->addSubview(card->message);
    card->setAutoresizesToFillSuperview(true);
    contentView().addSubview(card);

    cellIcon = card->icon;
    centerMsg = card->message;
    line1Label = card->captions[0];
    line1Value = card->values[0];
    line2Label = card->captions[1];
    line2Value = card->values[1];
    line3Label = card->captions[2];
    line3Value = card->values[2];
    line4Label = card->captions[3];
    line4Value = card->values[3];
}

void SensorTableCell::awakeFromNib() {}

void SensorTableCell::setSelected_animated(bool selected, bool) { setSelected(selected); }

void bindSensorCard(SensorTableCell& cell, const SensorDataCell& card) {
    const SensorCardFace face = sensorCardFace(card);
    if (auto icon = cell.cellIcon.lock()) icon->setImage(face.icon.empty() ? nullptr : UIImage::imageNamed(face.icon));
    const std::pair<const std::weak_ptr<UILabel>*, const std::string*> texts[] = {
        {&cell.centerMsg, &face.centerMsg},   {&cell.line1Label, &face.line1Label},
        {&cell.line1Value, &face.line1Value}, {&cell.line2Label, &face.line2Label},
        {&cell.line2Value, &face.line2Value}, {&cell.line3Label, &face.line3Label},
        {&cell.line3Value, &face.line3Value}, {&cell.line4Label, &face.line4Label},
        {&cell.line4Value, &face.line4Value},
    };
    for (const auto& [label, text] : texts)
        if (auto shown = label->lock()) shown->setText(*text);
}

UIKIT_REGISTER_TABLE_VIEW_CELL(SensorTableCell)
