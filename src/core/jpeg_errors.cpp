/*
 * Sets up libjpeg's standard error manager with a fatal-error handler that keeps the message and
 * jumps out instead of ending the process.
 */
#include "core/jpeg_errors.hpp"

namespace kivo {
namespace {

void on_error(j_common_ptr cinfo) {
    // The cast holds because manager is the first member of JpegErrors.
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    errors->manager.format_message(cinfo, errors->message);
    std::longjmp(errors->jump, 1);
}

}  // namespace

jpeg_error_mgr* use_jpeg_errors(JpegErrors& errors, void (*on_message)(j_common_ptr, int)) {
    // This fills in every callback, so the two replacements must come after it.
    jpeg_error_mgr* manager = jpeg_std_error(&errors.manager);
    manager->error_exit = on_error;
    manager->emit_message = on_message;
    return manager;
}

}  // namespace kivo
