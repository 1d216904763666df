// Reading the layout resource. Every member is checked before it is used; the first fault found is the answer,
// naming the scene and the member, so that a broken file is reported in a way its author can act on.
#include "UIStoryboardLayout.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <set>
#include <sstream>

namespace {

using nlohmann::json;

// Thrown by the helpers below and caught only in parseStoryboard, which returns its reason; the
// first fault therefore ends the whole read.
struct LayoutError {
    std::string reason;
};

// A missing optional member comes back as an empty text, so callers treat "" as absent; a member
// that is present but not a string is a fault even when optional.
std::string textMember(const json& object, const char* key, const std::string& where, bool required) {
    const auto it = object.find(key);
    if (it == object.end()) {
        if (required) throw LayoutError{where + ": \"" + key + "\" is missing"};
        return {};
    }
    if (!it->is_string()) throw LayoutError{where + ": \"" + key + "\" must be a text"};
    return it->get<std::string>();
}

// A missing key is an empty list; a single non-text item rejects the whole list with the same
// message.
std::vector<std::string> textList(const json& object, const char* key, const std::string& where) {
    const auto it = object.find(key);
    if (it == object.end()) return {};
    if (!it->is_array()) throw LayoutError{where + ": \"" + key + "\" must be a list of scene identifiers"};
    std::vector<std::string> items;
    for (const auto& item : *it) {
        if (!item.is_string()) throw LayoutError{where + ": \"" + key + "\" must be a list of scene identifiers"};
        items.push_back(item.get<std::string>());
    }
    return items;
}

// Names are compared exactly, so "SystemBlue" is unknown and a fault; the empty name that
// textMember returns for a missing key means no colour.
std::optional<UIColor> colorNamed(const std::string& name, const std::string& where) {
    static const struct {
        const char* name;
        UIColor (*make)();
    } kColors[] = {
        {"systemBlue", UIColor::systemBlueColor}, {"systemRed", UIColor::systemRedColor},
        {"label", UIColor::labelColor},           {"secondaryLabel", UIColor::secondaryLabelColor},
        {"black", UIColor::blackColor},           {"white", UIColor::whiteColor},
    };
    if (name.empty()) return std::nullopt;
    for (const auto& color : kColors) {
        if (name == color.name) return color.make();
    }
    throw LayoutError{where + ": unknown colour \"" + name + "\""};
}

// The identifier is read with a generic location because the cell's name is not known yet; every
// later message names the cell.
UITableViewCellPrototype parseCell(const json& cell, const std::string& sceneWhere) {
    if (!cell.is_object()) throw LayoutError{sceneWhere + ": each cell must be an object"};
    UITableViewCellPrototype prototype;
    prototype.identifier = textMember(cell, "id", sceneWhere + ", a cell", true);
    const std::string where = sceneWhere + ", cell \"" + prototype.identifier + "\"";
    const std::string style = textMember(cell, "style", where, false);
    // A missing style means Subtitle; "custom" sets only the custom flag and leaves style as the
    // prototype's default.
    if (style.empty() || style == "subtitle")
        prototype.style = UITableViewCellStyle::Subtitle;
    else if (style == "default")
        prototype.style = UITableViewCellStyle::Default;
    else if (style == "rightDetail")
        prototype.style = UITableViewCellStyle::Value1;
    else if (style == "leftDetail")
        prototype.style = UITableViewCellStyle::Value2;
    else if (style == "custom")
        prototype.custom = true;
    else
        throw LayoutError{where + ": unknown style \"" + style + "\""};
    const std::string accessory = textMember(cell, "accessory", where, false);
    // A missing, empty or "none" accessory leaves accessoryType at the prototype's default.
    if (accessory == "disclosureIndicator")
        prototype.accessoryType = UITableViewCellAccessoryType::DisclosureIndicator;
    else if (accessory == "checkmark")
        prototype.accessoryType = UITableViewCellAccessoryType::Checkmark;
    else if (!accessory.empty() && accessory != "none")
        throw LayoutError{where + ": unknown accessory \"" + accessory + "\""};
    prototype.textColor = colorNamed(textMember(cell, "textColor", where, false), where);
    prototype.detailTextColor = colorNamed(textMember(cell, "detailColor", where, false), where);
    if (const auto lines = cell.find("detailLines"); lines != cell.end()) {
        // Only unsigned integers pass the first test, so -1 and 2.5 are rejected before the range
        // check; 1001 fails the range.
        if (!lines->is_number_unsigned() || lines->get<unsigned>() > 1000)
            throw LayoutError{where + ": \"detailLines\" must be a whole number from 0 to 1000"};
        prototype.detailNumberOfLines = lines->get<long>();
    }
    prototype.cellClass = textMember(cell, "class", where, false);
    prototype.selectionSegue = textMember(cell, "segue", where, false);
    prototype.selectionDestination = textMember(cell, "opens", where, false);
    return prototype;
}

UIStoryboardScene parseScene(const json& scene, size_t index) {
    // Scenes are counted from one because no identifier is known yet: index 0 reads as "scene 1".
    const std::string position = "scene " + std::to_string(index + 1);
    if (!scene.is_object()) throw LayoutError{position + " must be an object"};
    UIStoryboardScene result;
    result.identifier = textMember(scene, "id", position, true);
    const std::string where = "scene \"" + result.identifier + "\"";
    result.className = textMember(scene, "class", where, true);
    result.title = textMember(scene, "title", where, false);
    result.embedded = textList(scene, "embed", where);
    result.viewControllers = textList(scene, "viewControllers", where);
    result.root = textMember(scene, "root", where, false);
    // Any JSON number from 0 to 1000 passes, fractions included, so 44.5 is kept as it is.
    if (const auto height = scene.find("rowHeight"); height != scene.end()) {
        if (!height->is_number() || height->get<double>() < 0 || height->get<double>() > 1000)
            throw LayoutError{where + ": \"rowHeight\" must be a number of points from 0 to 1000"};
        result.rowHeight = height->get<double>();
    }
    if (const auto cells = scene.find("cells"); cells != scene.end()) {
        if (!cells->is_array()) throw LayoutError{where + ": \"cells\" must be a list"};
        for (const auto& cell : *cells) result.cells.push_back(parseCell(cell, where));
    }
    if (const auto segues = scene.find("segues"); segues != scene.end()) {
        if (!segues->is_array()) throw LayoutError{where + ": \"segues\" must be a list"};
        for (const auto& segue : *segues) {
            if (!segue.is_object()) throw LayoutError{where + ": each segue must be an object"};
            UIStoryboardSegueEntry entry;
            // A segue's id is optional, so its messages may name the segue "".
            entry.identifier = textMember(segue, "id", where + ", a segue", false);
            const std::string segueWhere = where + ", segue \"" + entry.identifier + "\"";
            entry.kind = textMember(segue, "kind", segueWhere, true);
            // Only these three kinds are accepted; any other text fails here rather than when the
            // segue runs.
            if (entry.kind != "show" && entry.kind != "showDetail" && entry.kind != "present")
                throw LayoutError{segueWhere + ": unknown kind \"" + entry.kind + "\" (show, showDetail or present)"};
            entry.destination = textMember(segue, "destination", segueWhere, true);
            result.segues.push_back(std::move(entry));
        }
    }
    return result;
}

// Every reference names a scene of the document, and every cell's segue one of its scene's segues.
void checkReferences(const UIStoryboardDocument& document) {
    // Duplicates are found first because the same set then answers every lookup below; a second
    // scene with one identifier would otherwise pass unnoticed.
    std::set<std::string> identifiers;
    for (const auto& scene : document.scenes) {
        if (!identifiers.insert(scene.identifier).second)
            throw LayoutError{"scene \"" + scene.identifier + "\" is defined twice"};
    }
    auto known = [&](const std::string& id, const std::string& where) {
        if (!identifiers.count(id)) throw LayoutError{where + " names the scene \"" + id + "\", which does not exist"};
    };
    // The initial scene must exist, or there would be nothing to instantiate first.
    known(document.initialScene, "\"initialScene\"");
    for (const auto& scene : document.scenes) {
        const std::string where = "scene \"" + scene.identifier + "\"";
        for (const auto& id : scene.embedded) known(id, where);
        for (const auto& id : scene.viewControllers) known(id, where);
        // An empty root means the scene names none, so it is not looked up.
        if (!scene.root.empty()) known(scene.root, where);
        for (const auto& segue : scene.segues) known(segue.destination, where + ", segue \"" + segue.identifier + "\"");
        for (const auto& cell : scene.cells) {
            if (!cell.selectionDestination.empty())
                known(cell.selectionDestination, where + ", cell \"" + cell.identifier + "\"");
            // A cell's segue must be one of its own scene's segues; a segue of the same name in
            // another scene does not count.
            if (cell.selectionSegue.empty()) continue;
            bool found = false;
            for (const auto& segue : scene.segues) found = found || segue.identifier == cell.selectionSegue;
            if (!found)
                throw LayoutError{where + ", cell \"" + cell.identifier + "\": no segue \"" + cell.selectionSegue +
                                  "\""};
        }
    }
}

} // namespace

// A linear search that returns the first match, or null; the pointer points into scenes and is
// valid only while that vector is unchanged.
const UIStoryboardScene* UIStoryboardDocument::scene(std::string_view identifier) const {
    for (const auto& scene : scenes) {
        if (scene.identifier == identifier) return &scene;
    }
    return nullptr;
}

std::variant<UIStoryboardDocument, std::string> parseStoryboard(std::string_view text) {
    // Parsing without a callback and with exceptions off turns malformed text into a discarded
    // value instead of a thrown exception.
    const json document = json::parse(text, nullptr, false);
    if (document.is_discarded()) return std::string("not a JSON document");
    try {
        if (!document.is_object()) throw LayoutError{"the document must be an object"};
        UIStoryboardDocument result;
        result.initialScene = textMember(document, "initialScene", "the document", true);
        const auto scenes = document.find("scenes");
        if (scenes == document.end() || !scenes->is_array()) throw LayoutError{"\"scenes\" must be a list"};
        // Scenes are read in order, so the earliest faulty scene is the one reported.
        for (size_t i = 0; i < scenes->size(); ++i) result.scenes.push_back(parseScene((*scenes)[i], i));
        // References are checked only after every scene is read, so a scene may name one that
        // comes later in the list.
        checkReferences(result);
        return result;
    } catch (const LayoutError& error) {
        return error.reason;
    }
}

std::variant<UIStoryboardDocument, std::string> loadStoryboardFile(const std::filesystem::path& file) {
    std::error_code error;
    // The error_code form does not throw; a missing path or a directory both get this message.
    if (!std::filesystem::is_regular_file(file, error)) return file.string() + " does not exist";
    // 1u << 20 is 1048576 bytes, the 1 MiB the message names.
    constexpr std::uintmax_t kMaxLayoutBytes = 1u << 20;
    const auto size = std::filesystem::file_size(file, error);
    if (error || size > kMaxLayoutBytes) return file.string() + " cannot be read or is larger than 1 MiB";
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // Reaching the end of the file is not a failure; any other stream fault is.
    if (!in && !in.eof()) return file.string() + " cannot be read";
    auto parsed = parseStoryboard(text.str());
    // The file's path is put in front of a parse fault, so that the message names the file; a
    // parsed document is returned unchanged.
    if (auto* reason = std::get_if<std::string>(&parsed)) return file.string() + ": " + *reason;
    return parsed;
}
