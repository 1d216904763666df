// The current drawing context: a view's drawing pushes its context before drawRect and pops it afterwards. The
// stack belongs to the calling thread.
#pragma once

#include "coregraphics/CGContext.h"

// Null when nothing is being drawn.
CGContextRef UIGraphicsGetCurrentContext();
void UIGraphicsPushContext(CGContextRef context);
// Popping an empty stack does nothing.
void UIGraphicsPopContext();

// Pushes a context for as long as it lives.
class UIGraphicsContextScope {
public:
    explicit UIGraphicsContextScope(CGContextRef context) { UIGraphicsPushContext(context); }
    ~UIGraphicsContextScope() { UIGraphicsPopContext(); }
    UIGraphicsContextScope(const UIGraphicsContextScope&) = delete;
    UIGraphicsContextScope& operator=(const UIGraphicsContextScope&) = delete;
};
