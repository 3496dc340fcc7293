// Recognising a 600 x 300 region of UI text in-process against running the
// `tesseract` command on the same picture as a PNG.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include <benchmark/benchmark.h>

#include "ocr/text_pictures.hpp"
#include "ocr/worker.hpp"
#include "test_support/temp_dir.hpp"

// Both benchmarks read one shared picture and report wall time per recognition. The in-process one
// gets its recognizer once, ahead of the timed loop. The command one writes its PNG once, then
// pays for starting a new process in every iteration.
extern char** environ;

namespace {

using kivo::RgbaImage;
using kivo::editor::render::pack_rgba;

// Drawn on the first call and kept, so both benchmarks get identical pixels.
const RgbaImage& ui_text() {
    static RgbaImage picture = kivo::ocr::text_picture(
        {"File  Edit  View  Capture  Help", "Save the picture as PNG", "Copy to clipboard after capture",
         "Recent captures: 12 items", "Shortcut: Ctrl+Alt+T grabs text"},
        pack_rgba(246, 247, 249, 255), pack_rgba(30, 34, 42, 255), 600, 300, 15);
    return picture;
}

void BM_OcrInProcess(benchmark::State& state) {
    auto recognize = kivo::ocr::load_tesseract();
    if (!recognize) throw std::runtime_error(recognize.error().full());
    for (auto _ : state) {
        auto text = (*recognize)(ui_text());
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_OcrInProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TesseractCommand(benchmark::State& state) {
    kivo::test_support::TempDir dir;
    auto png = kivo::encode_png(ui_text(), 1);
    std::string path = (dir / "ui.png").string();
    // The temporary stream closes at the end of this statement, so the file is flushed before a
    // child opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // The "stdout" argument sends the text to descriptor 1, which is /dev/null here.
        const char* argv[] = {"tesseract", path.c_str(), "stdout", nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            throw std::runtime_error("cannot start tesseract");
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        // Waiting keeps the child's whole run inside the iteration and reaps it.
        waitpid(pid, &status, 0);
    }
}
// The child's processor time is not in this process's CPU clock, hence real time.
BENCHMARK(BM_TesseractCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
