/*
 * Runs interface code with no window and no GL. HeadlessGui owns an ImGui context and steps it one
 * frame at a time: input set through io(), set_key() or click() is seen by the next frame(), which
 * returns ImGui's draw data. RecordingTextures takes the place of a real texture backend, counting
 * uploads and noting drawings under one mutex, and it copies pixels only after keep_pixels().
 * filled_pixels() estimates how much area a set of draw data paints.
 */
#include "shell/headless.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "core/fatal.hpp"

namespace kivo::shell {

namespace {

// The view's pixels as RGBA; a BGRX picture's texture is opaque.
RgbaImage copy_of(PixelView image) {
    RgbaImage out = RgbaImage::filled(image.width, image.height);
    if (!image.data) return out;  // a texture made empty, to be filled in parts
    for (std::uint32_t y = 0; y < image.height; ++y) {
        // Rows are found by stride because the source may have padding after each row; the copy is
        // addressed through its own at().
        const std::uint8_t* row = image.data + std::size_t(y) * image.stride;
        if (image.order == PixelOrder::Rgba) {
            std::copy_n(row, std::size_t(image.width) * 4, out.at(0, y));
            continue;
        }
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const Rgb8 c = image.rgb(x, y);
            std::uint8_t* o = out.at(x, y);
            o[0] = c[0], o[1] = c[1], o[2] = c[2], o[3] = 255;
        }
    }
    return out;
}

}  // namespace

// Estimates the painted area by testing sample points against each triangle, within its command's
// clip rectangle. Overlapping triangles each add their own samples, so the result measures fill
// work rather than covered area.
double filled_pixels(const ImDrawData& data) {
    constexpr float kStep = 2;  // a sample every other pixel each way
    double samples = 0;
    for (const ImDrawList* list : std::span(data.CmdLists, std::size_t(data.CmdListsCount))) {
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            const ImVec4& clip = cmd.ClipRect;
            for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
                const ImDrawIdx* idx = list->IdxBuffer.Data + cmd.IdxOffset + i;
                const ImVec2 a = list->VtxBuffer[int(cmd.VtxOffset + idx[0])].pos;
                const ImVec2 b = list->VtxBuffer[int(cmd.VtxOffset + idx[1])].pos;
                const ImVec2 c = list->VtxBuffer[int(cmd.VtxOffset + idx[2])].pos;
                const auto side = [](ImVec2 p, ImVec2 q, float x, float y) {
                    return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
                };
                // This is twice the signed area. Samples lying on the line of a flat triangle
                // would give three zeros and pass the inside test below.
                if (std::abs(side(a, b, c.x, c.y)) < 1e-3f) continue;  // no area to fill
                const float x0 = std::max(clip.x, std::min({a.x, b.x, c.x})), x1 = std::min(clip.z, std::max({a.x, b.x, c.x}));
                const float y0 = std::max(clip.y, std::min({a.y, b.y, c.y})), y1 = std::min(clip.w, std::max({a.y, b.y, c.y}));
                // Samples sit on a fixed grid at 1, 3, 5 and so on, whatever the triangle. With y0
                // = 3.5 the start is floor(1.75) * 2 + 1 = 3, which lies before y0 and is skipped,
                // so the first row tested is 5.
                for (float y = std::floor(y0 / kStep) * kStep + kStep / 2; y < y1; y += kStep) {
                    if (y < y0) continue;
                    for (float x = std::floor(x0 / kStep) * kStep + kStep / 2; x < x1; x += kStep) {
                        if (x < x0) continue;
                        const float s0 = side(a, b, x, y), s1 = side(b, c, x, y), s2 = side(c, a, x, y);
                        // Both windings count: a point is inside when the three sides agree in
                        // sign, and a zero, on an edge, fits either.
                        samples += (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
                    }
                }
            }
        }
    }
    // Each sample stands for a 2 by 2 square, so one sample at a framebuffer scale of 2 adds 4 * 2
    // * 2 = 16 pixels.
    return samples * kStep * kStep * data.FramebufferScale.x * data.FramebufferScale.y;
}

std::uintptr_t RecordingTextures::create(PixelView image, const TextureOptions& options) {
    std::lock_guard lock(mutex_);
    ++created_;
    // A texture made empty sends nothing. The cast widens the product to 64 bits before it can
    // overflow.
    if (image.data) sent_pixels_ += std::uint64_t(image.width) * image.height;
    live_.emplace(next_, options);
    if (keep_pixels_) pixels_[next_] = copy_of(image);
    // Incremented last, so the options, the kept pixels and the returned id all agree.
    return next_++;
}

void RecordingTextures::update(std::uintptr_t texture, PixelView image) {
    std::lock_guard lock(mutex_);
    ++updated_;
    if (image.data) sent_pixels_ += std::uint64_t(image.width) * image.height;
    // Replaces the whole copy, size included. It also adds one for a texture created before
    // keep_pixels() was called.
    if (keep_pixels_) pixels_[texture] = copy_of(image);
}

void RecordingTextures::update_area(std::uintptr_t texture, std::uint32_t x, std::uint32_t y, PixelView image) {
    std::lock_guard lock(mutex_);
    ++area_updates_;
    sent_pixels_ += std::uint64_t(image.width) * image.height;
    const auto it = pixels_.find(texture);
    // Without a kept copy the upload is only counted.
    if (it == pixels_.end()) return;
    RgbaImage& target = it->second;
    // An area may touch the far edge: 4 pixels at x = 6 fit a width of 10. The check comes before
    // any row is written.
    KIVO_CHECK(x + image.width <= target.width && y + image.height <= target.height, "texture area outside the texture");
    const RgbaImage pixels = copy_of(image);
    for (std::uint32_t row = 0; row < pixels.height; ++row)
        std::copy_n(pixels.at(0, row), std::size_t(pixels.width) * 4, target.at(x, y + row));
}

// Rasterises nothing and leaves the kept pixels alone: it records the estimated fill and the
// textures that non-empty commands sample. The draw data is examined before the lock is taken, so
// the mutex is held only for the append.
bool RecordingTextures::draw(std::uintptr_t texture, ImDrawData& data, bool over) {
    TextureDrawing drawing{texture, over, filled_pixels(data), {}};
    for (const ImDrawList* list : std::span(data.CmdLists, std::size_t(data.CmdListsCount)))
        for (const ImDrawCmd& cmd : list->CmdBuffer)
            if (cmd.ElemCount > 0) drawing.sampled.insert(cmd.TextureId);
    std::lock_guard lock(mutex_);
    drawings_.push_back(std::move(drawing));
    return true;
}

int RecordingTextures::drawn() const {
    std::lock_guard lock(mutex_);
    return int(drawings_.size());
}

std::vector<TextureDrawing> RecordingTextures::drawings() const {
    std::lock_guard lock(mutex_);
    return drawings_;
}

void RecordingTextures::destroy(std::uintptr_t texture) {
    std::lock_guard lock(mutex_);
    // The id leaves both maps at once, while the counters and the recorded drawings keep their
    // history. An unknown id is ignored.
    live_.erase(texture);
    pixels_.erase(texture);
}

int RecordingTextures::area_updates() const {
    std::lock_guard lock(mutex_);
    return area_updates_;
}

std::uint64_t RecordingTextures::sent_pixels() const {
    std::lock_guard lock(mutex_);
    return sent_pixels_;
}

void RecordingTextures::keep_pixels() {
    std::lock_guard lock(mutex_);
    // Affects later uploads only; textures already made have no copy until their next full update.
    keep_pixels_ = true;
}

std::optional<RgbaImage> RecordingTextures::pixels(std::uintptr_t texture) const {
    std::lock_guard lock(mutex_);
    const auto it = pixels_.find(texture);
    // Empty for an unknown or destroyed texture, and also for one whose pixels were never kept.
    if (it == pixels_.end()) return std::nullopt;
    return it->second;
}

std::uint32_t RecordingTextures::max_side() {
    std::lock_guard lock(mutex_);
    return max_side_;
}

void RecordingTextures::set_max_side(std::uint32_t side) {
    std::lock_guard lock(mutex_);
    max_side_ = side;
}

std::optional<TextureOptions> RecordingTextures::options(std::uintptr_t texture) const {
    std::lock_guard lock(mutex_);
    const auto it = live_.find(texture);
    if (it == live_.end()) return std::nullopt;
    return it->second;
}

int RecordingTextures::created() const {
    std::lock_guard lock(mutex_);
    return created_;
}

int RecordingTextures::updated() const {
    std::lock_guard lock(mutex_);
    return updated_;
}

std::set<std::uintptr_t> RecordingTextures::live() const {
    std::lock_guard lock(mutex_);
    std::set<std::uintptr_t> ids;
    for (const auto& entry : live_) ids.insert(entry.first);
    return ids;
}

HeadlessGui::HeadlessGui(ImVec2 display_size, float pixels_per_point)
    : textures_(std::make_shared<RecordingTextures>()),
      gui_(std::make_unique<Gui>(Context(), textures_)) {
    previous_ = ImGui::GetCurrentContext();
    // The atlas is passed in as a shared one, so it stays owned by Fonts and DestroyContext does
    // not free it.
    context_ = ImGui::CreateContext(gui_->fonts().atlas());
    // ImGui makes a new context current only when there was none.
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    // With no ini file ImGui neither loads nor saves window settings, so one run cannot influence
    // the next.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.UserData = &exact_pointer_;
    io.DisplaySize = display_size;
    gui_->fonts().set_pixels_per_point(pixels_per_point);
    // Read back from Fonts instead of using the argument, so the framebuffer scale matches the one
    // the fonts work at.
    io.DisplayFramebufferScale = ImVec2(gui_->fonts().pixels_per_point(), gui_->fonts().pixels_per_point());
    // The same key indices as GLFW gives ImGui.
    const std::pair<ImGuiKey_, Key> keys[] = {
        {ImGuiKey_Tab, Key::Tab},       {ImGuiKey_LeftArrow, Key::Left}, {ImGuiKey_RightArrow, Key::Right},
        {ImGuiKey_UpArrow, Key::Up},    {ImGuiKey_DownArrow, Key::Down}, {ImGuiKey_PageUp, Key::PageUp},
        {ImGuiKey_PageDown, Key::PageDown}, {ImGuiKey_Home, Key::Home}, {ImGuiKey_End, Key::End},
        {ImGuiKey_Insert, Key::Insert}, {ImGuiKey_Delete, Key::Delete}, {ImGuiKey_Backspace, Key::Backspace},
        {ImGuiKey_Space, Key::Space},   {ImGuiKey_Enter, Key::Enter},   {ImGuiKey_Escape, Key::Escape},
        {ImGuiKey_KeyPadEnter, Key::KeypadEnter}, {ImGuiKey_A, Key::A}, {ImGuiKey_C, Key::C},
        {ImGuiKey_V, Key::V},           {ImGuiKey_X, Key::X},           {ImGuiKey_Y, Key::Y},
        {ImGuiKey_Z, Key::Z},
    };
    // KeyMap tells ImGui which KeysDown slot belongs to each of its keys. set_key() writes to
    // slots from the same toolkit_key_index(), so the two must keep using one numbering.
    for (auto [imgui_key, key] : keys) io.KeyMap[imgui_key] = toolkit_key_index(key);
}

HeadlessGui::~HeadlessGui() {
    // Cleared first, so that stored values are destroyed while the ImGui context and the texture
    // backend still exist.
    gui_->store().clear();
    ImGui::DestroyContext(context_);
    // Makes the context found at construction current again, so instances may nest if the inner
    // one is destroyed first.
    ImGui::SetCurrentContext(previous_);
}

ImGuiIO& HeadlessGui::io() {
    ImGui::SetCurrentContext(context_);
    return ImGui::GetIO();
}

// The key stays down over later frames until it is set up again.
void HeadlessGui::set_key(Key key, bool down) { io().KeysDown[toolkit_key_index(key)] = down; }

// Runs one complete ImGui frame. Font work has to finish before NewFrame(), which needs a built
// atlas, and the style is copied in each time so that a set_style() call shows at the next frame.
// The returned draw data belongs to ImGui and is valid only until this context's next frame.
ImDrawData* HeadlessGui::frame(const std::function<void(Gui&)>& ui, double dt) {
    ImGui::SetCurrentContext(context_);
    // As the frame loop does: an atlas built aside is taken in between frames.
    (void)gui_->fonts().take_aside();
    auto built = gui_->fonts().build_if_needed();
    KIVO_CHECK(built.has_value(), "the font atlas could not be built");
    ImGuiIO& io = ImGui::GetIO();
    // Fetched anew each frame, as is the default font below, since taking in an atlas built aside
    // may change both.
    io.Fonts = gui_->fonts().atlas();
    io.DeltaTime = float(dt);
    time_ += dt;
    gui_->set_time(time_);
    ImGui::GetStyle() = gui_->style();
    io.FontDefault = gui_->fonts().default_font();
    detail::remember_exact_pointer(io);
    ImGui::NewFrame();
    gui_->set_current_viewport(kMainViewport);
    ui(*gui_);
    ImGui::Render();
    return ImGui::GetDrawData();
}

// Needs three frames, so `ui` runs three times: the first lets ImGui find what is under the
// pointer, the second sees the press and the third the release, when an ordinary ImGui button
// reports its click. The result is the third frame's draw data, and the pointer stays at `at`
// afterwards.
ImDrawData* HeadlessGui::click(ImVec2 at, const std::function<void(Gui&)>& ui) {
    io().MousePos = at;
    frame(ui);
    io().MouseDown[0] = true;
    frame(ui);
    io().MouseDown[0] = false;
    return frame(ui);
}

}  // namespace kivo::shell
