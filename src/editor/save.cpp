#include "editor/save.hpp"

#include <cmath>
#include <string>
#include <string_view>

#include "core/atomic_file.hpp"
#include "core/gif_frames.hpp"
#include "core/picture_writers.hpp"
#include "core/png_rows.hpp"
#include "core/siphash.hpp"
#include "core/thread.hpp"
#include "editor/editor.hpp"
#include "editor/pdf.hpp"
#include "editor/render/kept_render.hpp"
#include "editor/render/render_picture.hpp"
#include "library/naming.hpp"
#include "library/publish.hpp"
#include "library/text.hpp"

namespace kivo::editor {

namespace fs = std::filesystem;

namespace {

std::string lower_extension(const fs::path& path) {
    std::string ext = path.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return ext;
}

Result<void> write_bytes(const fs::path& path, std::span<const std::uint8_t> bytes,
                         const AtomicWriteOptions& options = {}) {
    return write_file_atomic(path, std::as_bytes(bytes), options);
}

}  // namespace

RgbaImage flatten_on_white(const RgbaImage& picture) {
    RgbaImage out = picture;
    for (std::size_t i = 0; i < out.pixels.size(); i += 4) {
        const float a = float(out.pixels[i + 3]) / 255.0f;
        for (std::size_t c = 0; c < 3; ++c) {
            const float v = std::round(float(out.pixels[i + c]) * a + (1.0f - a) * 255.0f);
            out.pixels[i + c] = std::uint8_t(std::clamp(v, 0.0f, 255.0f));
        }
        out.pixels[i + 3] = 255;
    }
    return out;
}

Result<std::vector<std::uint8_t>> encode_picture(const RgbaImage& picture, const fs::path& path) {
    const std::string ext = lower_extension(path);
    if (ext == "pdf") return pdf::one_page_pdf(flatten_on_white(picture));
    // Flattened first, so that a BMP is the 24-bit kind every reader knows.
    if (ext == "jpg" || ext == "jpeg" || ext == "bmp") return encode_picture_for_path(flatten_on_white(picture), path);
    return encode_picture_for_path(picture, path);
}

Result<std::vector<std::uint8_t>> encode_rendered(const RgbaImage& picture,
                                                  std::span<const model::Annotation> annotations,
                                                  const model::Effects& effects, const fs::path& path) {
    if (render::render_leaves_unchanged(picture, annotations, effects)) return encode_picture(picture, path);
    if (render::render_is_round_trip(annotations, effects) && lower_extension(path) == "png")
        return encode_png(picture, render::rendered_row_conversion(picture.width));
    return encode_picture(render::KeptRender(picture, annotations, effects).image(), path);
}

namespace {

// The hidden part name lets the start-up sweep take what a crash leaves
// behind. A picture is one frame: an animation is never written over.
Result<void> write_picture_bytes(const fs::path& path, std::span<const std::uint8_t> bytes) {
    if (holds_gif_animation(path))
        return fail("{} is an animation; saving a picture over it would keep only one frame",
                    library::file_name_text(path));
    return library::write_through_part(path, std::as_bytes(bytes));
}

std::uint64_t fingerprint(std::span<const std::uint8_t> bytes) { return siphash13(std::as_bytes(bytes)); }
std::uint64_t fingerprint(std::string_view bytes) {
    return siphash13(std::as_bytes(std::span(bytes.data(), bytes.size())));
}

}  // namespace

Result<void> write_picture(const RgbaImage& picture, const fs::path& path) {
    auto bytes = encode_picture(picture, path);
    if (!bytes) return fail(std::move(bytes.error()));
    return write_picture_bytes(path, *bytes);
}

// The three files are renamed into place one by one, picture first, so a
// failed picture write leaves the companions alone. The project comes last and
// names the picture and original it was saved with: a stop between the renames
// leaves a project that no longer matches, which opening notices.
Result<void> save_edit(const fs::path& path, const RgbaImage& picture, std::span<const model::Annotation> annotations,
                       const model::Effects& effects, std::uint32_t next_step, bool base_changed) {
    if (picture.empty()) return fail("the picture is empty");
    const library::CompanionPaths companions = library::companion_paths(path);
    // An original kept as it is still needs its fingerprint in the new project.
    std::optional<std::string> kept;
    if (!base_changed)
        if (auto bytes = read_file(companions.original, kMaxDecodedBytes)) kept = std::move(*bytes);
    // A picture the render leaves as it is, saved as a PNG: its bytes are
    // the original's too, encoded once.
    const bool as_is = render::render_leaves_unchanged(picture, annotations, effects);
    const bool original_is_picture = as_is && !kept && lower_extension(path) == "png";

    model::SavedFiles saved;
    {
        // The picture's bytes are let go once written: a see-through picture's
        // original is encoded next, and they would be held beside it.
        auto rendered = encode_rendered(picture, annotations, effects, path);
        if (!rendered) return fail(std::move(rendered.error()));
        if (auto written = write_picture_bytes(path, *rendered); !written) return written;
        std::error_code ec;
        fs::create_directories(companions.project.parent_path(), ec);
        if (ec) return fail(Error(ec.message()).context("creating " + companions.project.parent_path().string()));
        saved.picture = fingerprint(*rendered);
        if (original_is_picture) {
            if (auto written = write_bytes(companions.original, *rendered); !written) return written;
            saved.original = saved.picture;
        }
    }
    if (kept) {
        saved.original = fingerprint(*kept);
    } else if (!original_is_picture) {
        // After the picture, not beside it: a rendered copy and two encoders'
        // rows of the whole picture are never held at once.
        auto png = encode_png(picture);
        if (!png) return fail(std::move(png.error()));
        if (auto written = write_bytes(companions.original, *png); !written) return written;
        saved.original = fingerprint(*png);
    }

    const model::Project project{{annotations.begin(), annotations.end()}, effects, next_step, saved};
    std::string json;
    if (auto serialized = project.serialize_compact(json); !serialized) return serialized;
    return write_file_atomic(companions.project, json);
}

Result<void> Editor::save() {
    if (auto job = std::exchange(save_job, std::nullopt)) {
        // A background save that failed or vanished leaves everything to write again.
        auto reply = job->reply.recv();
        const bool joined = job->thread.join().has_value();
        if (!joined || !reply || !*reply) {
            dirty = true;
            base_changed = true;
        }
    }
    commit_edit();
    auto saved = save_edit(path, *picture, annotations, effects, next_step, base_changed);
    if (saved) {
        base_changed = false;
        dirty = false;
    }
    return saved;
}

}  // namespace kivo::editor
