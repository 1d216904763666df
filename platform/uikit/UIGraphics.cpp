// The per-thread stack of current drawing contexts.
#include "UIGraphics.h"

#include <vector>

namespace {

std::vector<CGContextRef>& contextStack() {
    // Each thread gets its own stack, created empty on first use, so one thread's pushes are never
    // seen by another.
    thread_local std::vector<CGContextRef> stack;
    return stack;
}

} // namespace

CGContextRef UIGraphicsGetCurrentContext() {
    const auto& stack = contextStack();
    // An empty stack answers null instead of calling back() on nothing.
    return stack.empty() ? nullptr : stack.back();
}

void UIGraphicsPushContext(CGContextRef context) { contextStack().push_back(context); }

void UIGraphicsPopContext() {
    auto& stack = contextStack();
    if (!stack.empty()) stack.pop_back();
}
