// Between the guide in memory and its stored record.

#include <unordered_set>

#include <fmt/format.h>

#include "guide/editable_copy.hpp"
#include "guide/guide_doc.hpp"

namespace kivo::guide {

namespace {

Error missing_picture(std::string_view name, Error cause) {
    return std::move(cause).context(fmt::format("screenshot {} is missing", name));
}

Result<ShotRef> load_named(const ShotLoader& load, const std::string& name) {
    // The name comes from the stored record and may end up joined to a folder path, so it is
    // checked before the loader sees it; "../a.png" is refused here.
    if (!is_plain_file_name(name)) return fail(missing_picture(name, Error("not a plain file name")));
    return load(name);
}

Result<GuideStep> step_from_file(const StepFile& file, const ShotLoader& load) {
    auto shot = load_named(load, file.shot);
    if (!shot) return fail(std::move(shot.error()));
    GuideStep step{file.title, file.note, file.action, std::move(*shot), nullptr, file.marker, file.marker_hidden};
    if (file.edit) {
        // A malformed name for the original fails the whole step, unlike an original that merely
        // cannot be loaded.
        if (!is_plain_file_name(file.edit->original))
            return fail(missing_picture(file.edit->original, Error("not a plain file name")));
        // A lost original costs only the edit: the step's own picture is whole.
        if (auto original = load(file.edit->original)) {
            step.edit = std::make_shared<const StepEdit>(StepEdit{file.edit->project, std::move(*original)});
        }
    }
    return step;
}

}  // namespace

bool is_plain_file_name(std::string_view name) {
    // The explicit length 3 brings the null character into the forbidden set, which a plain
    // literal would cut off. Refusing a leading dot rules out ".", ".." and hidden names.
    return !name.empty() && name.front() != '.' && name.find_first_of(std::string_view("/\\\0", 3)) == name.npos;
}

GuideFile GuideFile::from_guide(const GuideDoc& doc) {
    GuideFile file;
    file.version = 2;
    file.title = doc.title;
    file.style = doc.style;
    file.steps.reserve(doc.steps.size());
    for (const GuideStep& step : doc.steps) {
        // The record holds only file names derived from the picture hashes; the pictures
        // themselves have to be written separately under the same names.
        StepFile s{shot_file_name(step.shot->hash), step.action, step.marker, step.marker_hidden,
                   step.title, step.note, std::nullopt};
        if (step.edit) s.edit = EditFile{shot_file_name(step.edit->original->hash), step.edit->project};
        file.steps.push_back(std::move(s));
    }
    return file;
}

// Loads the steps in order and gives up at the first that fails, returning no partial guide.
// Progress is reported after each step, so three steps give 1, 2 and 3 of 3, and a false answer
// stops the loading with an error.
Result<GuideDoc> GuideFile::into_doc(const ShotLoader& load, const StepProgress& progress) const {
    GuideDoc doc;
    doc.title = title;
    doc.style = loaded_style(*this);
    doc.steps.reserve(steps.size());
    for (const StepFile& file : steps) {
        auto step = step_from_file(file, load);
        if (!step) return fail(std::move(step.error()));
        doc.steps.push_back(std::move(*step));
        if (progress && !progress(doc.steps.size(), steps.size())) return fail("the opening was stopped");
    }
    if (doc.steps.empty()) return fail("this guide has no steps");
    return doc;
}

// Lists each picture once, in order of first appearance, including the originals behind edited
// steps. The hash alone decides what counts as the same picture, and it also gives the file name,
// so each entry stands for one file.
std::vector<ShotRef> distinct_shots(const std::vector<GuideStep>& steps) {
    std::vector<ShotRef> out;
    std::unordered_set<std::uint64_t> seen;
    auto add = [&](const ShotRef& shot) {
        if (seen.insert(shot->hash).second) out.push_back(shot);
    };
    for (const GuideStep& step : steps) {
        add(step.shot);
        if (step.edit) add(step.edit->original);
    }
    return out;
}

}  // namespace kivo::guide
