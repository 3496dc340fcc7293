#include "ocr/engine.hpp"

#include <cstdlib>

#include <omp.h>
#include <tesseract/baseapi.h>

#include "core/utf8.hpp"
#include "ocr/languages.hpp"

namespace kivo::ocr {

struct Engine::Impl {
    tesseract::TessBaseAPI api;
};

namespace {

std::string_view env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string_view(v) : std::string_view();
}

// Tesseract asks OpenMP for a fixed team of threads that spin while they
// wait; on a busy machine one picture then takes seconds instead of a fraction
// of one. Dynamic teams of one thread (this worker's own) keep it fast.
void one_openmp_thread() {
    omp_set_dynamic(1);
    omp_set_num_threads(1);
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

Result<Engine> Engine::load() {
    auto folder = tessdata_folder(env("TESSDATA_PREFIX"));
    auto languages = choose_languages(env("LANGUAGE"), env("LANG"), folder);
    if (!languages) return fail(std::move(languages.error()));
    one_openmp_thread();
    auto impl = std::make_unique<Impl>();
    if (impl->api.Init(folder.c_str(), languages->c_str(), tesseract::OEM_DEFAULT) != 0)
        return fail("cannot load the OCR languages {} from {}", *languages, folder.string());
    // Screenshots hold blocks of text anywhere, not one page of a book.
    impl->api.SetPageSegMode(tesseract::PSM_AUTO);
    return Engine(std::move(impl));
}

Engine::Engine(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Engine::Engine(Engine&&) noexcept = default;
Engine& Engine::operator=(Engine&&) noexcept = default;
Engine::~Engine() {
    if (impl_) impl_->api.End();
}

Result<std::string> Engine::recognize(const GreyImage& picture) {
    if (picture.width == 0 || picture.height == 0) return std::string();
    one_openmp_thread();
    auto& api = impl_->api;
    api.SetImage(picture.pixels.data(), int(picture.width), int(picture.height), 1, int(picture.width));
    api.SetSourceResolution(picture.resolution);
    std::unique_ptr<char[]> text(api.GetUTF8Text());
    api.Clear();
    if (!text) return fail("the engine gave no result");
    return join_lines(utf8_lossy(text.get()));
}

std::string join_lines(std::string_view page_text) {
    std::string out;
    std::size_t start = 0;
    while (start <= page_text.size()) {
        std::size_t end = std::min(page_text.find('\n', start), page_text.size());
        std::string_view line = page_text.substr(start, end - start);
        while (!line.empty() && blank(line.back())) line.remove_suffix(1);
        if (out.empty())
            while (!line.empty() && blank(line.front())) line.remove_prefix(1);
        if (!line.empty()) {
            if (!out.empty()) out += '\n';
            out += line;
        }
        start = end + 1;
    }
    return out;
}

}  // namespace kivo::ocr
