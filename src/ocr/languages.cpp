/*
 * Turns the user's locale settings into the language string Tesseract loads, such as
 * "deu+fra+eng". choose_languages gathers locales in order of preference, maps each through
 * tesseract_name and keeps those whose data file lies in the given folder. That folder has to be
 * the one the engine is then started with, or the check means nothing.
 */
#include "ocr/languages.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace kivo::ocr {

namespace {

// Locale language codes whose Tesseract name differs from the code itself.
constexpr std::array<std::pair<std::string_view, std::string_view>, 36> kTesseractNames{{
    {"ar", "ara"}, {"bg", "bul"}, {"ca", "cat"}, {"cs", "ces"}, {"da", "dan"}, {"de", "deu"},
    {"el", "ell"}, {"en", "eng"}, {"es", "spa"}, {"et", "est"}, {"fa", "fas"}, {"fi", "fin"},
    {"fr", "fra"}, {"he", "heb"}, {"hi", "hin"}, {"hr", "hrv"}, {"hu", "hun"}, {"id", "ind"},
    {"it", "ita"}, {"ja", "jpn"}, {"ko", "kor"}, {"lt", "lit"}, {"lv", "lav"}, {"nb", "nor"},
    {"nl", "nld"}, {"no", "nor"}, {"pl", "pol"}, {"pt", "por"}, {"ro", "ron"}, {"ru", "rus"},
    {"sk", "slk"}, {"sl", "slv"}, {"sr", "srp"}, {"sv", "swe"}, {"tr", "tur"}, {"uk", "ukr"},
}};

// "zh_TW.UTF-8@x" -> the Tesseract name, or "" for codes we cannot name.
std::string tesseract_name(std::string_view locale) {
    // Without a separator find_first_of gives npos and the whole string is the code. "pt_BR.UTF-8"
    // becomes "pt" and then "por".
    std::string_view code = locale.substr(0, locale.find_first_of("_.@"));
    // Chinese needs the region as well, since it decides the script; a bare "zh" gets the
    // simplified one.
    if (code == "zh") return locale.starts_with("zh_TW") || locale.starts_with("zh_HK") ? "chi_tra" : "chi_sim";
    for (const auto& [iso, name] : kTesseractNames)
        if (iso == code) return std::string(name);
    // Three-letter codes are mostly Tesseract's own already.
    bool letters = code.size() == 3 && std::ranges::all_of(code, [](char c) { return c >= 'a' && c <= 'z'; });
    // "deu" passes unchanged, while "C" and "POSIX" give an empty name, which choose_languages
    // skips.
    return letters ? std::string(code) : std::string();
}

bool installed(const std::filesystem::path& folder, const std::string& name) {
    std::error_code ec;
    // The error_code overload makes a folder that can't be read count as "not installed" instead
    // of throwing.
    return std::filesystem::is_regular_file(folder / (name + ".traineddata"), ec);
}

}  // namespace

std::filesystem::path tessdata_folder(std::string_view tessdata_prefix) {
    if (!tessdata_prefix.empty()) return std::filesystem::path(tessdata_prefix);
    return "/usr/share/tesseract-ocr/5/tessdata";
}

Result<std::string> choose_languages(std::string_view language_env, std::string_view lang_env,
                                     const std::filesystem::path& folder) {
    std::vector<std::string_view> locales;
    for (std::size_t start = 0; start <= language_env.size();) {
        // The min turns npos into the end of the string; otherwise end + 1 would wrap to 0 and the
        // loop would never finish. Empty entries are dropped, so "de::fr" gives two locales.
        std::size_t end = std::min(language_env.find(':', start), language_env.size());
        if (end > start) locales.push_back(language_env.substr(start, end - start));
        start = end + 1;
    }
    if (!lang_env.empty()) locales.push_back(lang_env);

    std::vector<std::string> chosen;
    // Several locales can share a name: "de_AT:de_DE" adds "deu" once, at its first place.
    auto add = [&](const std::string& name) {
        if (!name.empty() && std::ranges::find(chosen, name) == chosen.end() && installed(folder, name))
            chosen.push_back(name);
    };
    for (auto locale : locales) add(tesseract_name(locale));
    // English comes last, as an addition to the user's languages and as the fallback when none of
    // them is installed.
    add("eng");
    if (chosen.empty()) return fail("No OCR language pack is installed");

    // The order is kept because Tesseract treats the first language as the primary one.
    std::string joined = chosen.front();
    for (std::size_t i = 1; i < chosen.size(); ++i) joined += "+" + chosen[i];
    return joined;
}

}  // namespace kivo::ocr
