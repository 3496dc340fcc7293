#include "ocr/engine.hpp"

#include <dlfcn.h>

#include <cstdlib>
#include <type_traits>

#include <omp.h>
#include <tesseract/capi.h>

#include "core/utf8.hpp"
#include "ocr/languages.hpp"

namespace kivo::ocr {

namespace {

// Tesseract's C interface, looked up in the library when the first picture is
// read: the library and the many it needs would otherwise be loaded and set
// up with the program, tens of milliseconds before its first frame, for a
// feature that may never be used.
struct Tesseract {
    decltype(&TessBaseAPICreate) create;
    decltype(&TessBaseAPIInit2) init;
    decltype(&TessBaseAPISetPageSegMode) set_page_seg_mode;
    decltype(&TessBaseAPISetImage) set_image;
    decltype(&TessBaseAPISetSourceResolution) set_source_resolution;
    decltype(&TessBaseAPIGetUTF8Text) get_utf8_text;
    decltype(&TessDeleteText) delete_text;
    decltype(&TessBaseAPIClear) clear;
    decltype(&TessBaseAPIEnd) end;
    decltype(&TessBaseAPIDelete) destroy;
};

constexpr const char* kTesseractLibrary = "libtesseract.so.5";

// Never unloaded: it keeps threads and globals of its own.
Result<Tesseract> load_library() {
    void* library = ::dlopen(kTesseractLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) return fail("cannot load the OCR library: {}", ::dlerror());
    Tesseract t{};
    const auto find = [&](auto& slot, const char* name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(::dlsym(library, name));
        return slot != nullptr;
    };
    const bool found = find(t.create, "TessBaseAPICreate") && find(t.init, "TessBaseAPIInit2") &&
                       find(t.set_page_seg_mode, "TessBaseAPISetPageSegMode") &&
                       find(t.set_image, "TessBaseAPISetImage") &&
                       find(t.set_source_resolution, "TessBaseAPISetSourceResolution") &&
                       find(t.get_utf8_text, "TessBaseAPIGetUTF8Text") && find(t.delete_text, "TessDeleteText") &&
                       find(t.clear, "TessBaseAPIClear") && find(t.end, "TessBaseAPIEnd") &&
                       find(t.destroy, "TessBaseAPIDelete");
    if (!found) return fail("the OCR library {} lacks a function", kTesseractLibrary);
    return t;
}

Result<const Tesseract*> tesseract() {
    static const Result<Tesseract> loaded = load_library();
    if (!loaded) return fail(loaded.error());
    return &*loaded;
}

}  // namespace

struct Engine::Impl {
    const Tesseract& tess;
    TessBaseAPI* api;
    ~Impl() {
        tess.end(api);
        tess.destroy(api);
    }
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
    auto tess = tesseract();
    if (!tess) return fail(std::move(tess.error()));
    one_openmp_thread();
    auto impl = std::make_unique<Impl>(**tess, (*tess)->create());
    if (impl->tess.init(impl->api, folder.c_str(), languages->c_str(), tesseract::OEM_DEFAULT) != 0)
        return fail("cannot load the OCR languages {} from {}", *languages, folder.string());
    // Screenshots hold blocks of text anywhere, not one page of a book.
    impl->tess.set_page_seg_mode(impl->api, tesseract::PSM_AUTO);
    return Engine(std::move(impl));
}

Engine::Engine(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Engine::Engine(Engine&&) noexcept = default;
Engine& Engine::operator=(Engine&&) noexcept = default;
Engine::~Engine() = default;

Result<std::string> Engine::recognize(const GreyImage& picture) {
    if (picture.width == 0 || picture.height == 0) return std::string();
    one_openmp_thread();
    const Tesseract& tess = impl_->tess;
    TessBaseAPI* api = impl_->api;
    tess.set_image(api, picture.pixels.data(), int(picture.width), int(picture.height), 1, int(picture.width));
    tess.set_source_resolution(api, picture.resolution);
    char* text = tess.get_utf8_text(api);
    tess.clear(api);
    if (!text) return fail("the engine gave no result");
    std::string lines = join_lines(utf8_lossy(text));
    tess.delete_text(text);
    return lines;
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
