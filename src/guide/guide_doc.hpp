#pragma once
// A guide in memory, shared by the recorder, the guide files, the page export
// and the guide editor. Pictures and edits are shared by reference count and
// never changed, so copying a step or a whole guide copies texts only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/model/project.hpp"
#include "guide/guide_file.hpp"
#include "guide/shot.hpp"
#include "guide/guide_style.hpp"

namespace kivo::guide {

// One step as the recorder collects it.
struct RecordedStep {
    Action action;
    std::uint64_t id = 0;  // from 1, increasing within one recording
    ShotRef shot;          // none until the encoder attaches one
    std::optional<Marker> marker;
};

// A step whose picture was marked up: `project` drawn over `original`.
struct StepEdit {
    ::kivo::editor::model::Project project;
    ShotRef original;
};

struct GuideStep {
    std::string title;  // the caption
    std::string note;
    Action action;
    ShotRef shot;  // always present
    std::shared_ptr<const StepEdit> edit;
    std::optional<Marker> marker;  // fractions of the picture
    bool marker_hidden = false;

    // Texts copied, picture and edit shared.
    GuideStep clone() const { return *this; }
    // The same texts, marker and action, and the very same picture and edit.
    bool operator==(const GuideStep&) const = default;
};

struct GuideDoc {
    std::string title;
    std::vector<GuideStep> steps;
    Style style;
};

// The caption of a recorded action ("Click here", "Type “…” and press Enter").
std::string caption(const Action& action);

// At most `max_chars` characters: the first max_chars - 1 and "…" when longer.
std::string ellipsize(std::string_view text, std::size_t max_chars);

}  // namespace kivo::guide
