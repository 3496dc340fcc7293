#pragma once
// The updater's reach outside the process stood in for: checks the test
// answers, downloads that report what the test sets, a program file in the
// test's folder, and the pages and restarts asked for, recorded.

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_updates.hpp"
#include "core/channel.hpp"
#include "update/latest.hpp"

namespace kivo::app::testing {

// A manifest offering `version` with a Linux file of 1000 bytes.
inline update::Latest offer(std::string version, std::string sha256 = std::string(64, 'a')) {
    update::Latest latest;
    latest.version = std::move(version);
    latest.title = "Faster captures.";
    latest.downloads.linux = update::Download{"https://kivo.test/Kivo-0.5.0.AppImage", 1000, std::move(sha256)};
    return latest;
}

struct FakeUpdates {
    // The program file, "old program", is made in `folder`.
    explicit FakeUpdates(const std::filesystem::path& folder) : program(folder / "bin" / "kivo"), parent(folder) {
        std::filesystem::create_directories(program.parent_path());
        std::ofstream(program, std::ios::binary) << "old program";
    }

    void install(UpdateServices& u) {
        u.launch_check = [this](std::function<void()>) {
            auto [sender, receiver] = channel<update::CheckResult>();
            checks.push_back(std::move(sender));
            return update::RunningCheck{std::move(receiver), {}};
        };
        u.start_download = [this](update::DownloadRequest request, std::function<void()>) -> DownloadPoll {
            requests.push_back(request);
            return [state = download] { return *state; };
        };
        u.installed = program;
        u.writable = [this](const std::filesystem::path&) { return writable; };
        u.download_parent = parent;
        u.restart = [this](const std::filesystem::path& path) { restarted.push_back(path); };
        u.open_url = [this](std::string_view url) { opened.emplace_back(url); };
    }

    std::vector<Sender<update::CheckResult>> checks;  // one per check started
    std::vector<update::DownloadRequest> requests;
    std::shared_ptr<update::DownloadState> download = std::make_shared<update::DownloadState>(update::Downloading{0});
    std::filesystem::path program;
    std::filesystem::path parent;  // where downloads are made
    bool writable = true;          // the program file can be replaced
    std::vector<std::filesystem::path> restarted;
    std::vector<std::string> opened;
};

}  // namespace kivo::app::testing
