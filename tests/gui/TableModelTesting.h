// Tables as the view sees them: a model flattened into rows of label, detail and style (so that one comparison
// with a table of cases checks a whole model and prints it when it fails), and the texts the delegate paints for a
// row, recorded from its drawing rather than read from the cell.
#pragma once

#include "uikit/gui/SectionedTableModel.h"

#include <QAbstractItemView>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>

#include <ostream>
#include <string>
#include <vector>

namespace tabletest {

// One row of a model: a section's header ("header" style, its title as the label) or a cell.
struct FlatRow {
    std::string label;
    std::string detail;
    std::string style; // header, default, value1, value2, subtitle, custom
    bool operator==(const FlatRow&) const = default;
};

inline void PrintTo(const FlatRow& row, std::ostream* out) {
    *out << "{" << row.style << " \"" << row.label << "\" \"" << row.detail << "\"}";
}

inline std::string styleName(const QModelIndex& index) {
    using Model = uikitgui::SectionedTableModel;
    if (index.data(Model::IsHeaderRole).toBool()) return "header";
    if (index.data(Model::ContentRole).isValid()) return "custom";
    switch (static_cast<UITableViewCellStyle>(index.data(Model::StyleRole).toInt())) {
    case UITableViewCellStyle::Default: return "default";
    case UITableViewCellStyle::Value1: return "value1";
    case UITableViewCellStyle::Value2: return "value2";
    case UITableViewCellStyle::Subtitle: return "subtitle";
    }
    return "?";
}

// Every section and its cells in order, read through the model's roles only.
inline std::vector<FlatRow> flatten(const QAbstractItemModel& model) {
    std::vector<FlatRow> rows;
    for (int s = 0; s < model.rowCount(); ++s) {
        const QModelIndex section = model.index(s, 0);
        rows.push_back({section.data().toString().toStdString(), "", styleName(section)});
        for (int r = 0; r < model.rowCount(section); ++r) {
            const QModelIndex cell = model.index(r, 0, section);
            rows.push_back({cell.data().toString().toStdString(),
                            cell.data(uikitgui::SectionedTableModel::DetailRole).toString().toStdString(),
                            styleName(cell)});
        }
    }
    return rows;
}

// A paint device that keeps the texts drawn on it, in drawing order, and draws nothing.
class TextRecorder : public QPaintDevice {
public:
    explicit TextRecorder(QSize size) : size_(size) {}
    QPaintEngine* paintEngine() const override { return &engine_; }
    const std::vector<std::string>& texts() const { return engine_.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth: return size_.width();
        case PdmHeight: return size_.height();
        case PdmWidthMM: return size_.width() * 254 / 960;
        case PdmHeightMM: return size_.height() * 254 / 960;
        case PdmNumColors: return 0x7fffffff;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    struct Engine : QPaintEngine {
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF&, const QTextItem& item) override {
            texts.push_back(item.text().toStdString());
        }
        Type type() const override { return QPaintEngine::User; }
        std::vector<std::string> texts;
    };
    QSize size_;
    mutable Engine engine_;
};

// The texts the view's delegate paints for the row, as the view would paint it now (its palette, font, width).
inline std::vector<std::string> paintedTexts(QAbstractItemView& view, const QModelIndex& index) {
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.widget = &view;
    option.font = view.font();
    option.rect = view.visualRect(index);
    if (option.rect.isEmpty())
        option.rect = QRect(QPoint(0, 0), view.itemDelegateForIndex(index)->sizeHint(option, index));
    option.rect.moveTopLeft({0, 0});
    TextRecorder recorder(option.rect.size());
    QPainter painter(&recorder);
    view.itemDelegateForIndex(index)->paint(&painter, option, index);
    painter.end();
    // A long text wrapped over lines is drawn as one item per line; the lines are what was painted.
    return recorder.texts();
}

} // namespace tabletest
