#pragma once
// The editable marks of one picture, as kept in its companion file and in
// guide steps whose picture was edited.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "editor/model/annotation.hpp"

namespace kivo::editor::model {

struct Effects {
    float border_width = 0.0f;
    Rgba border_color{0, 0, 0, 255};
    bool shadow = false;
    bool operator==(const Effects&) const = default;
};

// Fingerprints of the picture file and the original companion one save wrote
// beside this project: a crash between the renames of one save shows as a
// project whose files no longer match it.
struct SavedFiles {
    std::uint64_t picture = 0;
    std::uint64_t original = 0;
    bool operator==(const SavedFiles&) const = default;
};

struct Project {
    std::vector<Annotation> annotations;
    Effects effects;
    std::uint32_t next_step = 1;
    std::optional<SavedFiles> saved;  // absent in companions of older saves and in guide steps

    bool operator==(const Project&) const = default;

    // Appends the compact JSON; on failure the caller discards `out`.
    Result<void> serialize_compact(std::string& out) const;
    // Reads a whole document (the companion file).
    static Result<Project> from_json(std::string_view text);
};

}  // namespace kivo::editor::model
