#pragma once
// One Tesseract engine: loaded once, then reused for every picture.

#include <memory>
#include <string>

#include "core/error.hpp"
#include "ocr/prepare.hpp"

namespace kivo::ocr {

class Engine {
public:
    // Loads the languages chosen from $LANGUAGE and $LANG in $TESSDATA_PREFIX
    // (else Debian's folder). Slow (tens of milliseconds): done once per worker.
    static Result<Engine> load();

    Engine(Engine&&) noexcept;
    Engine& operator=(Engine&&) noexcept;
    ~Engine();

    // The recognised lines, blank ones dropped, joined by one line feed ("" for no text).
    Result<std::string> recognize(const GreyImage& picture);

private:
    struct Impl;
    explicit Engine(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Tesseract's page text as lines: each line's trailing white space cut, blank
// lines dropped, joined by one line feed; leading spaces of the first line cut too.
std::string join_lines(std::string_view page_text);

}  // namespace kivo::ocr
