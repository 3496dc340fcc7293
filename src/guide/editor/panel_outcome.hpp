#pragma once
// What the guide editor's pieces hand back to the main window, which acts on
// each after the frame, in the order they came.

#include <string>
#include <utility>
#include <variant>

#include "core/image.hpp"
#include "core/notice.hpp"
#include "guide/guide_style.hpp"

namespace kivo::guide::editor {

struct PanelOutcome {
    struct None {
        bool operator==(const None&) const = default;
    };
    // Said with its kind where it is made.
    using Notice = ::kivo::Notice;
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

    static PanelOutcome said(Notice notice) { return {std::move(notice)}; }
    static PanelOutcome done(std::string text) { return said(Notice::done(std::move(text))); }
    static PanelOutcome failed(std::string text) { return said(Notice::failed(std::move(text))); }
};

}  // namespace kivo::guide::editor
