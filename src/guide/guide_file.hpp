#pragma once
// A guide as stored in "guide.json": title, style and steps, each step with
// its picture's name, action, marker, caption, note and optional edit.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/error.hpp"
#include "editor/model/project.hpp"
#include "guide/guide_style.hpp"

namespace kivo::guide {

struct GuideDoc;
struct Shot;

// Gives the picture stored under a name, or the error that ends the reading.
using ShotLoader = std::function<Result<std::shared_ptr<const Shot>>(const std::string& name)>;
// Told how far a long piece of work on a guide has come (`done` of `total`
// steps) as it goes; answers false to stop it there.
using StepProgress = std::function<bool(std::size_t done, std::size_t total)>;

enum class MouseButton : std::uint8_t { Left, Right, Middle };

// What the user did at a step.
struct Action {
    struct Click {
        MouseButton button;
        std::uint32_t count;  // 1 for a single click, 2 for a double click
        bool operator==(const Click&) const = default;
    };
    struct Type {
        std::string text;
        std::optional<std::string> then;  // the key that ended the typing
        bool operator==(const Type&) const = default;
    };
    struct Key {
        std::string combo;
        bool operator==(const Key&) const = default;
    };
    std::variant<Click, Type, Key> v{Click{MouseButton::Left, 1}};
    bool operator==(const Action&) const = default;
};

// A step's picture before editing, with the marks made on it.
struct EditFile {
    std::string original;
    ::kivo::editor::model::Project project;
    bool operator==(const EditFile&) const = default;
};

// Fractions of the picture's width and height.
using Marker = std::array<float, 2>;

struct StepFile {
    std::string shot;
    Action action;
    std::optional<Marker> marker;
    bool marker_hidden = false;
    std::string title;
    std::string note;
    std::optional<EditFile> edit;
    bool operator==(const StepFile&) const = default;
};

struct GuideFile {
    std::uint32_t version = 2;
    std::string title;
    std::optional<float> seconds;  // read, never written
    std::optional<Style> style;
    std::vector<StepFile> steps;
    bool operator==(const GuideFile&) const = default;

    static Result<GuideFile> from_json(std::string_view text);
    // Fails only when a step's edited picture cannot be encoded.
    Result<std::string> to_json_compact() const;
    Result<std::string> to_json_pretty() const;

    // The stored record of a guide; pictures are named by their hashes.
    static GuideFile from_guide(const GuideDoc& doc);
    // The guide in memory, its pictures given by `load`. A picture name that
    // is not a plain file name refuses the guide; a step's own picture that
    // cannot be loaded refuses it too, an edit's original only drops the edit.
    // `progress` hears of each step made; stopped, the reading fails with
    // "the opening was stopped".
    Result<GuideDoc> into_doc(const ShotLoader& load, const StepProgress& progress = {}) const;
};

// The style a loaded guide uses: its own or the default one, with the step
// duration from "seconds" when present, clamped to 1..30 seconds.
Style loaded_style(const GuideFile& file);

}  // namespace kivo::guide

namespace kivo::json {
class Writer;
}

namespace kivo::guide {
// ",\"marker\":[x,y]" or ",\"marker\":null" into an object being written; a
// coordinate that is not finite writes null (no marker) so the text reads back.
void serialize_marker_field(json::Writer& w, const std::optional<Marker>& marker);
}  // namespace kivo::guide
