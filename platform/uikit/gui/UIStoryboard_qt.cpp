// Controllers from the layout resource: each scene's class made through the registry, containers given their
// children, the scene's title set. A scene whose class is unknown becomes a plain screen that says so.
#include "UIKitPrivate.h"

#include "uikit/UISplitViewController.h"
#include "uikit/UIStoryboard.h"

#include "foundation/NSBundle.h"
#include "foundation/NSLog.h"

#include <functional>

// Asserts the main thread only; the document and name are moved in unchanged.
UIStoryboard::UIStoryboard(UIStoryboardDocument document, std::string name)
    : document_(std::move(document)), name_(std::move(name)) {
    UIKIT_ASSERT_MAIN_THREAD();
}

// Instantiation later calls shared_from_this, which needs the storyboard to be owned by a
// shared_ptr, so storyboards are made through this factory rather than on the stack.
std::shared_ptr<UIStoryboard> UIStoryboard::storyboardWithDocument(UIStoryboardDocument document, std::string name) {
    UIKIT_ASSERT_MAIN_THREAD();
    return std::make_shared<UIStoryboard>(std::move(document), std::move(name));
}

// Looks for "<name>.storyboard" in the main bundle's folder; the loader's result holds either a
// parsed document or an error message, which is logged on failure. Only the name "Main" gets a
// second chance from the layout built into the program, so a missing "Settings" returns nullptr
// while a missing "Main" still yields a storyboard, if the built-in layout parses.
std::shared_ptr<UIStoryboard> UIStoryboard::storyboardWithName(std::string_view name) {
    UIKIT_ASSERT_MAIN_THREAD();
    const auto file = NSBundle::mainBundle().bundlePath() / (std::string(name) + ".storyboard");
    auto loaded = loadStoryboardFile(file);
    if (auto* document = std::get_if<UIStoryboardDocument>(&loaded))
        return storyboardWithDocument(std::move(*document), std::string(name));
    NSLog("Layout %@ cannot be used: %@", std::string(name), std::get<std::string>(loaded));
    if (name == "Main") {
        auto builtin = parseStoryboard(uikitgui::kBuiltinMainLayout);
        if (auto* document = std::get_if<UIStoryboardDocument>(&builtin)) {
            NSLog("Layout Main: using the layout built into the program instead");
            return storyboardWithDocument(std::move(*document), std::string(name));
        }
    }
    return nullptr;
}

std::shared_ptr<UIViewController> UIStoryboard::instantiateInitialViewController() {
    UIKIT_ASSERT_MAIN_THREAD();
    return instantiateViewControllerWithIdentifier(document_.initialScene);
}

std::shared_ptr<UIViewController> UIStoryboard::instantiateViewControllerWithIdentifier(std::string_view identifier) {
    UIKIT_ASSERT_MAIN_THREAD();
    // A layout whose scenes hold each other in a circle ends here instead of exhausting the stack.
    constexpr int kMaxNesting = 16;
    // Counts nested calls on this thread; the Nesting guard decrements on every return, early ones
    // included. The outermost call sees 1, and the 17th level sees 17 > 16 and returns null. For
    // scenes A and B that embed each other, the chain stops there, and each parent skips the null
    // child.
    static thread_local int nesting = 0;
    struct Nesting {
        Nesting() { ++nesting; }
        ~Nesting() { --nesting; }
    } scope;
    if (nesting > kMaxNesting) {
        NSLog("Layout %@: scenes nest deeper than %@ levels at \"%@\"", name_, kMaxNesting, std::string(identifier));
        return nullptr;
    }
    const UIStoryboardScene* scene = document_.scene(identifier);
    if (!scene) {
        NSLog("Layout %@ has no scene \"%@\"", name_, std::string(identifier));
        return nullptr;
    }
    // An unknown class does not fail the scene: a plain controller is built whose view (loaded
    // here) holds a centred label filling it, naming the missing class.
    auto controller = UIViewControllerRegistry::make(scene->className);
    if (!controller) {
        NSLog("Layout %@: scene \"%@\" names the class %@, which this program does not have", name_, scene->identifier,
              scene->className);
        auto placeholder = std::make_shared<UIViewController>();
        auto label = std::make_shared<UILabel>();
        label->setText(scene->className + " is not available.");
        label->setTextAlignment(NSTextAlignment::Center);
        label->setAutoresizesToFillSuperview(true);
        placeholder->view().addSubview(label);
        controller = placeholder;
    }
    // Set before any container work so that segues, and a table controller's loadView reading its
    // scene's prototypes, can find this scene later.
    controller->setStoryboardScene(shared_from_this(), scene->identifier);
    if (!scene->title.empty()) controller->setTitle(NSLocalizedString(scene->title));
    // A split's columns keep the listed order, but scenes that fail to instantiate are dropped, so
    // there may be fewer columns than listed. A navigation controller gets its root only if one is
    // named and it instantiates, set without animation.
    if (auto* split = dynamic_cast<UISplitViewController*>(controller.get())) {
        std::vector<std::shared_ptr<UIViewController>> columns;
        for (const auto& id : scene->viewControllers) {
            if (auto column = instantiateViewControllerWithIdentifier(id)) columns.push_back(column);
        }
        split->setViewControllers(std::move(columns));
    } else if (auto* nav = dynamic_cast<UINavigationController*>(controller.get())) {
        if (!scene->root.empty()) {
            if (auto root = instantiateViewControllerWithIdentifier(scene->root))
                nav->setViewControllers_animated({root}, false);
        }
    }
    // Embedding adds each child's view now only if this controller's view is already loaded;
    // otherwise it is added when the view loads.
    for (const auto& id : scene->embedded) {
        if (auto child = instantiateViewControllerWithIdentifier(id)) controller->embedChildViewController(child);
    }
    // Runs last, after the title, the columns or root and the embedded children are all in place.
    controller->awakeFromNib();
    return controller;
}
