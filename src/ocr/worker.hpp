#pragma once
// The recognition worker: one long-lived thread that owns one engine, loaded
// on its first job. Each job gets exactly one result on its own channel,
// followed by a wake of the UI.

#include <functional>
#include <string>

#include "core/channel.hpp"
#include "core/error.hpp"
#include "core/image.hpp"
#include "core/thread.hpp"
#include "core/waker.hpp"

namespace kivo::ocr {

// The recognised text (possibly empty) or what went wrong ("OCR failed: …").
using OcrResult = Result<std::string>;

struct OcrJob {
    RgbaImage picture;
    Sender<OcrResult> sender;
    Waker wake;
};

// What the worker runs per picture; made on the worker's first job.
using Recognizer = std::function<Result<std::string>(const RgbaImage&)>;
using RecognizerLoader = std::function<Result<Recognizer>()>;

class OcrWorker {
public:
    // Tesseract by default; tests give their own loader.
    OcrWorker();
    explicit OcrWorker(RecognizerLoader loader);
    // Finishes the queued jobs (skipping those nobody waits for), then ends the thread.
    ~OcrWorker();
    OcrWorker(const OcrWorker&) = delete;
    OcrWorker& operator=(const OcrWorker&) = delete;

    void submit(OcrJob job);

private:
    Sender<OcrJob> jobs_;
    JoinHandle<void> thread_;
};

// Hands the job to the program's one worker (started on first use).
void start_ocr(OcrJob job);

// The Tesseract engine behind the default worker.
Result<Recognizer> load_tesseract();

}  // namespace kivo::ocr
