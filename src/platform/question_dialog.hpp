#pragma once
// The GTK dialog behind confirm(), built apart so that its buttons can be
// checked without answering it. Desktop thread only.

#include <gtk/gtk.h>

#include "platform/message_box.hpp"

namespace kivo::platform {

// A modal message box with "Cancel" (GTK_RESPONSE_CANCEL) and the question's
// `accept` button (GTK_RESPONSE_OK); the caller destroys it.
GtkWidget* question_dialog(const Question& question);

}  // namespace kivo::platform
