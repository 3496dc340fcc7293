/*
 * Runs OCR jobs one after another away from the caller's thread. A job travels through a channel
 * to run_jobs, which answers on the sender the job carries. Closing the channel ends the loop, and
 * the destructor relies on that.
 */
#include "ocr/worker.hpp"

#include <memory>
#include <optional>

#include "core/log.hpp"
#include "ocr/engine.hpp"
#include "ocr/prepare.hpp"

namespace kivo::ocr {

namespace {

void run_jobs(Receiver<OcrJob> jobs, const RecognizerLoader& loader) {
    std::optional<Recognizer> recognize;
    while (auto job = jobs.recv()) {
        // Nobody waits for this one any more (a newer recognition replaced it).
        if (!job->sender.receiver_alive()) continue;
        OcrResult result;
        // A failed load leaves this empty, so the next job calls the loader again.
        if (!recognize) {
            auto loaded = loader();
            if (loaded) recognize = std::move(*loaded);
            else result = std::unexpected(std::move(loaded.error()));
        }
        if (recognize) result = (*recognize)(job->picture);
        if (!result) result = std::unexpected(std::move(result.error()).context("OCR failed"));
        if (!result) log::target("kivo::ocr")->info("{}", result.error().full());
        // Sent before the wake, so the woken side finds the result waiting.
        job->sender.send(std::move(result));
        job->wake.wake();
    }
}

}  // namespace

Result<Recognizer> load_tesseract() {
    auto engine = Engine::load();
    if (!engine) return fail(std::move(engine.error()));
    // std::function needs a copyable callable, and its copies share this one engine.
    auto shared = std::make_shared<Engine>(std::move(*engine));
    return Recognizer([shared](const RgbaImage& picture) { return shared->recognize(prepare_picture(picture)); });
}

OcrWorker::OcrWorker() : OcrWorker(load_tesseract) {}

OcrWorker::OcrWorker(RecognizerLoader loader) {
    auto [sender, receiver] = channel<OcrJob>();
    jobs_ = std::move(sender);
    thread_ = spawn("ocr", [receiver = std::move(receiver), loader = std::move(loader)]() mutable {
        run_jobs(std::move(receiver), loader);
    });
}

OcrWorker::~OcrWorker() {
    // Dropping the sender comes before the join: recv must run dry, or the join would never
    // return.
    jobs_ = Sender<OcrJob>();
    if (thread_.joinable()) (void)thread_.join();
}

void OcrWorker::submit(OcrJob job) { jobs_.send(std::move(job)); }

void start_ocr(OcrJob job) {
    static OcrWorker worker;
    worker.submit(std::move(job));
}

}  // namespace kivo::ocr
