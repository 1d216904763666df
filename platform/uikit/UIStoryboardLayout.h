// The layout resource: a JSON document of our own (resources/<name>.storyboard) naming the scenes with their
// controller classes and identifiers, how containers hold their children, the segues with their kinds and
// destinations, and the cell prototypes of table scenes. Parsing is separate from the windows so that a broken
// file is found and reported before anything is shown.
//
//   {"initialScene": "root",
//    "scenes": [{"id": "root", "class": "BannerViewController", "embed": ["splitID"]},
//               {"id": "splitID", "class": "UISplitViewController", "viewControllers": ["masterNav", "detailNav"]},
//               {"id": "masterNav", "class": "UINavigationController", "root": "master"},
//               {"id": "master", "class": "MasterViewController", "title": "Tavrin", "rowHeight": 56,
//                "cells": [{"id": "InfoCell", "style": "subtitle", "accessory": "disclosureIndicator",
//                           "detailColor": "systemBlue", "segue": "showDetail"}],
//                "segues": [{"id": "showDetail", "kind": "showDetail", "destination": "detailNav"}]}]}
//
// Segue kinds: "show" (push on the source's navigation stack), "showDetail" (the split view's detail column),
// "present" (over the source). Cell styles: "default", "subtitle", "rightDetail", "leftDetail", "custom"; a custom
// cell may name its "class" (UIKIT_REGISTER_TABLE_VIEW_CELL).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "UITableView.h"

struct UIStoryboardSegueEntry {
    std::string identifier; // may be empty: a transition that the code never names
    std::string kind;       // "show", "showDetail", "present"
    std::string destination;
};

struct UIStoryboardScene {
    std::string identifier;
    std::string className;
    std::string title;
    std::vector<std::string> embedded;        // children of a plain container, in order
    std::vector<std::string> viewControllers; // a split view's columns
    std::string root;                         // a navigation controller's root
    std::vector<UITableViewCellPrototype> cells;
    std::vector<UIStoryboardSegueEntry> segues;
    double rowHeight = 0; // a table scene's own row height; 0 keeps the default
};

struct UIStoryboardDocument {
    std::string initialScene;
    std::vector<UIStoryboardScene> scenes;
    const UIStoryboardScene* scene(std::string_view identifier) const;
};

// The document, or the reason it cannot be used (with the place in the file where that is known).
std::variant<UIStoryboardDocument, std::string> parseStoryboard(std::string_view text);
std::variant<UIStoryboardDocument, std::string> loadStoryboardFile(const std::filesystem::path& file);
