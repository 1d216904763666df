// Shared by the tests of the windows: a catalogue of the test's own making as the application delegate, the main
// window made from the layout Main, the controllers inside it, and the real widgets of a table to click and type
// into.
#pragma once

#include "InfoCatalogue.h"

#include "DetailTableViewController.h"
#include "MasterViewController.h"

#include "foundation/NSRunLoop.h"
#include "uikit/UIApplication.h"
#include "uikit/UIDevice.h"
#include "uikit/UISplitViewController.h"
#include "uikit/UIStoryboard.h"
#include "uikit/UIWindow.h"
#include "uikit/gui/SectionedTableModel.h"
#include "uikit/gui/UIKitPrivate.h"

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <ostream>

namespace screenstest {

// The application delegate with a catalogue the test fills itself.
struct TestCatalogue : UIApplicationDelegate, InfoCatalogue {
    bool application_didFinishLaunchingWithOptions(UIApplication&) override { return true; }
};

inline SysInfoItem overviewItem(std::string label, std::string value, std::string icon) {
    auto item = std::make_shared<SysInfoData>();
    item->keyName = label;
    item->infoLabel = std::move(label);
    item->infoValue = std::move(value);
    item->icon = std::move(icon);
    item->displayInfo = true;
    return item;
}

inline SysInfoItem pageRow(std::string key, std::string label, std::string value, std::string section,
                           bool shown = true) {
    auto item = std::make_shared<SysInfoData>();
    item->keyName = std::move(key);
    item->infoLabel = std::move(label);
    item->infoValue = std::move(value);
    item->section = std::move(section);
    item->displayInfo = shown;
    return item;
}

// Eight pages as the catalogue has them, each with a row or two, so that every overview row opens something.
inline void fillStandardCatalogue(TestCatalogue& catalogue) {
    static const char* kPages[][3] = {
        {"Device", "PinePhone", "device_icon"}, {"Processor", "Allwinner A64", "processor_icon"},
        {"Memory", "2 GB", "memory_icon"},      {"Display", "5.95 inches", "display_icon"},
        {"Camera", "5 MP", "camera_icon"},      {"Network", "Wi-Fi", "network_icon"},
        {"Battery", "87 %", "battery_icon"},    {"Operating System", "Debian 12", "opsystem_icon"},
    };
    auto overview = std::make_shared<ItemList>();
    auto pages = std::make_shared<PageList>();
    for (const auto& page : kPages) {
        overview->push_back(overviewItem(page[0], page[1], page[2]));
        pages->push_back({pageRow(std::string(page[0]) + "Key", std::string(page[0]) + " row", page[1], "Basic"),
                          pageRow(std::string(page[0]) + "Other", "Other row", "x", "More")});
    }
    catalogue.setOverviewItems(overview);
    catalogue.setDetailPages(pages);
}

inline void processEvents() { NSRunLoop::mainRunLoop().runForInterval(0.02); }

// The main window of the layout Main at one idiom, with the test's catalogue as the application's delegate.
class MainWindow {
public:
    MainWindow(TestCatalogue& catalogue, UIUserInterfaceIdiom idiom) {
        UIDevice::setSimulatedScreenWidth(idiom == UIUserInterfaceIdiom::Pad ? 1024 : 360);
        UIApplication::sharedApplication().setDelegate(&catalogue);
        storyboard = UIStoryboard::storyboardWithName("Main");
        root = storyboard->instantiateInitialViewController();
        window = std::make_unique<UIWindow>();
        window->setRemembersGeometry(false);
        window->setSize(idiom == UIUserInterfaceIdiom::Pad ? CGSizeMake(1024, 700) : CGSizeMake(360, 700));
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        processEvents();
    }
    ~MainWindow() {
        window.reset();
        UIApplication::sharedApplication().setDelegate(nullptr);
        UIDevice::setSimulatedScreenWidth(std::nullopt);
    }

    UISplitViewController& split() const {
        return dynamic_cast<UISplitViewController&>(*root->childViewControllers().at(0));
    }
    UINavigationController& primaryNav() const {
        return dynamic_cast<UINavigationController&>(*split().viewControllers().at(0));
    }
    MasterViewController& master() const {
        return dynamic_cast<MasterViewController&>(*primaryNav().viewControllers().at(0));
    }
    // The page on screen: the detail column's at the pad idiom, the top of the one stack at the phone idiom.
    DetailTableViewController* detail() const {
        if (split().isCollapsed()) return dynamic_cast<DetailTableViewController*>(primaryNav().topViewController());
        if (split().viewControllers().size() < 2) return nullptr;
        auto* nav = dynamic_cast<UINavigationController*>(split().viewControllers()[1].get());
        return nav ? dynamic_cast<DetailTableViewController*>(nav->topViewController()) : nullptr;
    }

    std::shared_ptr<UIStoryboard> storyboard;
    std::shared_ptr<UIViewController> root;
    std::unique_ptr<UIWindow> window;
};

// The real widget of a table.
inline QTreeView& treeOf(UITableView& table) { return *static_cast<QTreeView*>(table.impl().widget.data()); }

inline QModelIndex modelIndex(UITableView& table, NSIndexPath path) {
    return static_cast<uikitgui::SectionedTableModel*>(treeOf(table).model())->indexForRow(path);
}

// A click on the row, as the user makes it.
inline void clickRow(UITableView& table, NSIndexPath path) {
    auto& tree = treeOf(table);
    const QModelIndex index = modelIndex(table, path);
    ASSERT_TRUE(index.isValid()) << path.section << "/" << path.row;
    tree.scrollTo(index);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualRect(index).center());
    processEvents();
}

// One row of a table as it is drawn.
struct Row {
    std::string header; // the section's header
    std::string text;
    std::string detail;
    bool operator==(const Row&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << "{" << row.header << " | " << row.text << " | " << row.detail << "}";
}

inline std::vector<Row> rowsOf(const UITableView& table) {
    std::vector<Row> rows;
    for (long s = 0; s < table.numberOfSections(); ++s) {
        const std::string header = table.headerTitleForSection(s).value_or("");
        for (long r = 0; r < table.numberOfRowsInSection(s); ++r) {
            const auto cell = table.cellForRowAtIndexPath({s, r});
            rows.push_back({header, cell->textLabel().text, cell->detailTextLabel().text});
        }
    }
    return rows;
}

} // namespace screenstest
