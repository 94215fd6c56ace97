// The hand resting on the open editor's frame (RestingHand, editor_window.h).
#pragma once

#include <functional>
#include <utility>

#include "editor/editor_window.h"
#include "editor/halvorn_edit.h"

inline RestingHand restingHandOn(HalvornEdit* editor, std::function<void(const std::function<void()>&)> play) {
    return RestingHand(
        editor->getFrame()->getSystemWindow(),
        [editor] {
            CPoint at;
            editor->getFrame()->getCurrentLocation(at);
            return POINT{at.h, at.v};
        },
        std::move(play));
}
