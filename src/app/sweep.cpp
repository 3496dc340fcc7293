#include "app/sweep.hpp"

#include "core/log.hpp"
#include "core/thread.hpp"
#include "core/utf8.hpp"

namespace kivo::app {

namespace fs = std::filesystem;

void sweep_part_files(const fs::path& folder, Clock::WallTime started) {
    const std::size_t count = remove_abandoned_leftovers(folder, started);
    if (count != 0) {
        log::target("kivo::app")
            ->info("removed {} unfinished copies from {}", count, utf8_lossy(folder.native()));
    }
}

void start_part_file_sweep(fs::path folder) {
    spawn("", [folder = std::move(folder), started = clock().wall_now()] { sweep_part_files(folder, started); })
        .detach();
}

}  // namespace kivo::app
