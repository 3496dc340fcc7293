#pragma once
// Small guides for the guide tests: solid 64×64 pictures told apart by colour.

#include <cstdint>
#include <string>

#include "core/image.hpp"
#include "guide/guide_doc.hpp"

namespace kivo::guide::test {

inline ShotRef solid_shot(std::uint32_t rgba_le, std::uint32_t w = 64, std::uint32_t h = 64) {
    return *Shot::encode(RgbaImage::filled(w, h, rgba_le));
}

inline GuideStep make_step(ShotRef shot, std::string title, Action action = {}) {
    GuideStep s;
    s.title = std::move(title);
    s.action = std::move(action);
    s.shot = std::move(shot);
    s.marker = Marker{0.25f, 0.5f};
    return s;
}

// Steps 1 and 2 share a picture; step 3's edit has that picture as its original.
inline GuideDoc three_step_guide() {
    const ShotRef shared = solid_shot(0xff0000ffu);
    const ShotRef third = solid_shot(0xff00ff00u);
    GuideDoc doc;
    doc.title = "Three steps";
    doc.steps.push_back(make_step(shared, "Click here"));
    doc.steps.push_back(make_step(shared, "Type \u201chello\u201d", Action{Action::Type{"hello", "Enter"}}));
    GuideStep edited = make_step(third, "Press Ctrl+S", Action{Action::Key{"Ctrl+S"}});
    edited.note = "Saves the file";
    edited.marker_hidden = true;
    ::kivo::editor::model::Project project;
    project.next_step = 3;
    edited.edit = std::make_shared<const StepEdit>(StepEdit{project, shared});
    doc.steps.push_back(std::move(edited));
    return doc;
}

}  // namespace kivo::guide::test
