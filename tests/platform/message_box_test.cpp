// The question before a deletion names its buttons for what they do.

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <string>
#include <utility>

#include "platform/desktop.hpp"
#include "platform/question_dialog.hpp"
#include "test_support/private_display.hpp"

namespace kivo::platform {
namespace {

// The label GTK shows on the dialog's button for `response`, mnemonic marks
// taken out; empty when there is no such button.
std::string shown_label(GtkWidget* dialog, gint response) {
    GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
    if (!button) return {};
    const char* label = gtk_button_get_label(GTK_BUTTON(button));
    std::string shown;
    for (const char* c = label; c && *c; ++c) {
        if (*c == '_' && gtk_button_get_use_underline(GTK_BUTTON(button))) {
            if (c[1] != '_') continue;
            ++c;
        }
        shown += *c;
    }
    return shown;
}

TEST(Question, ItsButtonsSayCancelAndWhatItDoes) {
    ASSERT_TRUE(test_support::start_private_display()) << "Xvfb did not start";
    ASSERT_TRUE(desktop().available());
    const struct {
        std::string accept;
    } cases[] = {{"Delete"}, {"Delete_all"}};
    for (const auto& c : cases) {
        const auto [cancel, accept] = desktop().call([&] {
            GtkWidget* dialog = question_dialog({"Delete capture?", "\u201ca.png\u201d will be permanently deleted.", c.accept});
            std::pair labels{shown_label(dialog, GTK_RESPONSE_CANCEL), shown_label(dialog, GTK_RESPONSE_OK)};
            gtk_widget_destroy(dialog);
            return labels;
        });
        EXPECT_EQ(cancel, "Cancel");
        EXPECT_EQ(accept, c.accept) << "the go-ahead button answers OK; an underscore of its label is its own";
    }
}

}  // namespace
}  // namespace kivo::platform
