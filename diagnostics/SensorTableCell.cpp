// The sensor card's cell: where the icon, the message and the lines sit in a row of any width, and the binding of a
// card.
#include "SensorTableCell.h"

#include "WindowText.h"

namespace {

constexpr CGFloat kMargin = 16;
constexpr CGFloat kIconSide = 44;
constexpr CGFloat kLineTop = 10;
constexpr CGFloat kLineHeight = 24;
constexpr CGFloat kCaptionShare =
    0.6; // of the text area: the longest caption, "Relative Altitude", fits a narrow column
// The text area is the row less the icon column and the margins.
constexpr CGFloat kTextLeft = kMargin * 2 + kIconSide;
constexpr CGFloat kFixedWidth = kTextLeft + kMargin;

UITableViewCellContent::Text cardLine(std::string identifier, const std::string& text, int index, bool value) {
    UITableViewCellContent::Text t;
    t.identifier = std::move(identifier);
    t.text = windowText(text); // a caption, or a reading's value (numbers have no entry and stay as they are)
    t.placement.left = kTextLeft;
    t.placement.leftShare = value ? kCaptionShare : 0;
    t.placement.widthShare = value ? 1 - kCaptionShare : kCaptionShare;
    t.placement.top = kLineTop + index * kLineHeight;
    t.placement.height = kLineHeight;
    t.alignment = value ? NSTextAlignment::Right : NSTextAlignment::Left;
    t.color = value ? UIColor::labelColor() : UIColor::secondaryLabelColor();
    return t;
}

} // namespace

SensorTableCell::SensorTableCell(std::string reuseIdentifier)
    : UITableViewCell(UITableViewCellStyle::Default, std::move(reuseIdentifier)) {
    setContent(sensorCardContent(face_));
}

void SensorTableCell::awakeFromNib() {}

void SensorTableCell::setSelected_animated(bool selected, bool) { setSelected(selected); }

UITableViewCellContent sensorCardContent(const SensorCardFace& face) {
    UITableViewCellContent content;
    content.fixedWidth = kFixedWidth;
    UITableViewCellContent::Image icon;
    icon.identifier = "icon";
    icon.image = face.icon.empty() ? nullptr : UIImage::imageNamed(face.icon);
    icon.placement = {.left = kMargin, .width = kIconSide, .height = kIconSide, .centredVertically = true};
    content.images.push_back(std::move(icon));
    const std::string* lines[4][2] = {{&face.line1Label, &face.line1Value},
                                      {&face.line2Label, &face.line2Value},
                                      {&face.line3Label, &face.line3Value},
                                      {&face.line4Label, &face.line4Value}};
    for (int i = 0; i < 4; ++i) {
        const std::string number = std::to_string(i + 1);
        content.texts.push_back(cardLine("line" + number + "Label", *lines[i][0], i, false));
        content.texts.push_back(cardLine("line" + number + "Value", *lines[i][1], i, true));
    }
    // The message over the whole text area, drawn last as it was laid over the lines.
    UITableViewCellContent::Text message;
    message.identifier = "centerMsg";
    message.text = windowText(face.centerMsg);
    message.placement = {.left = kTextLeft, .widthShare = 1};
    message.alignment = NSTextAlignment::Center;
    message.color = UIColor::secondaryLabelColor();
    message.numberOfLines = 0;
    content.texts.push_back(std::move(message));
    return content;
}

void bindSensorCard(SensorTableCell& cell, const SensorDataCell& card) {
    SensorCardFace face = sensorCardFace(card);
    if (face == cell.face_) return;
    cell.face_ = std::move(face);
    cell.setContent(sensorCardContent(cell.face_));
}

UIKIT_REGISTER_TABLE_VIEW_CELL(SensorTableCell)
