#pragma once
// Which Tesseract languages to load: the user's own, where their data is
// installed, and English.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace kivo::ocr {

// The folder of "*.traineddata" files: `tessdata_prefix` when set (not empty),
// else Debian's folder.
std::filesystem::path tessdata_folder(std::string_view tessdata_prefix);

// Tesseract's language list ("deu+eng") from $LANGUAGE (a colon-separated
// list, tried first) and $LANG, keeping only languages installed in `folder`;
// English is added when installed. Nothing installed: "No OCR language pack is installed".
Result<std::string> choose_languages(std::string_view language_env, std::string_view lang_env,
                                     const std::filesystem::path& folder);

}  // namespace kivo::ocr
