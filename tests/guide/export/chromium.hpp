#pragma once
// Debian's chromium, headless with a fresh profile, on pages the tests built.

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support/process.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::guide::page_export::test {

class Chromium {
public:
    // The DOM after the page's scripts ran, or "" when chromium failed.
    std::string dump_dom(const std::filesystem::path& page, const std::string& fragment = "") {
        auto r = test_support::run_process(args({"--dump-dom", url(page, fragment)}));
        return r.status == 0 ? r.out : std::string();
    }

    // A PNG of the page at `width` × `height`, once its pictures have loaded;
    // without motion, so that no marker is caught half-way through its pop.
    bool screenshot(const std::filesystem::path& page, const std::filesystem::path& png, int width, int height,
                    const std::string& fragment = "") {
        auto r = test_support::run_process(args({"--screenshot=" + png.string(),
                                                 "--window-size=" + std::to_string(width) + "," + std::to_string(height),
                                                 "--hide-scrollbars", "--force-prefers-reduced-motion", "--virtual-time-budget=3000", url(page, fragment)}),
                                           "/dev/null", test_support::Output::Discard);
        return r.status == 0 && std::filesystem::exists(png);
    }

private:
    std::vector<std::string> args(std::vector<std::string> extra) {
        std::vector<std::string> argv{"chromium", "--headless", "--disable-gpu", "--no-first-run",
                                      "--user-data-dir=" + (profile_ / "profile").string()};
        if (::geteuid() == 0) argv.push_back("--no-sandbox");
        argv.insert(argv.end(), extra.begin(), extra.end());
        return argv;
    }
    static std::string url(const std::filesystem::path& page, const std::string& fragment) {
        return "file://" + page.string() + fragment;
    }

    test_support::TempDir profile_;
};

}  // namespace kivo::guide::page_export::test
