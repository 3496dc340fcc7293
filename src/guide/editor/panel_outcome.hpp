#pragma once
// What the guide editor's pieces hand back to the main window, which acts on
// each after the frame, in the order they came.

#include <string>
#include <variant>

#include "core/image.hpp"
#include "guide/guide_style.hpp"

namespace kivo::guide::editor {

struct PanelOutcome {
    struct None {
        bool operator==(const None&) const = default;
    };
    struct Notice {
        std::string text;
        bool operator==(const Notice&) const = default;
    };
    struct RefreshLibrary {
        bool operator==(const RefreshLibrary&) const = default;
    };
    struct UseStyleForNewGuides {
        Style style;
        bool operator==(const UseStyleForNewGuides&) const = default;
    };
    struct RecognizeText {
        RgbaImage picture;
        bool operator==(const RecognizeText&) const = default;
    };
    std::variant<None, Notice, RefreshLibrary, UseStyleForNewGuides, RecognizeText> v;
    bool operator==(const PanelOutcome&) const = default;
};

}  // namespace kivo::guide::editor
