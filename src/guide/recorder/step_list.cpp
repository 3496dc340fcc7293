/*
 * Edits steps already in the shared list, finding each by its id under the list's lock. An id that
 * is missing, or whose step holds another kind of action, leaves the list as it was.
 */
#include "guide/recorder/step_list.hpp"

#include <algorithm>
#include <mutex>
#include <variant>

namespace kivo::guide {

namespace {

template <typename Variant, typename Fn>
void change_first(StepList& list, std::uint64_t id, Fn fn) {
    // Held while `fn` runs, so `fn` must not call back into these functions: the mutex is not
    // recursive.
    std::lock_guard lock(list.mutex);
    auto step = std::ranges::find(list.steps, id, &RecordedStep::id);
    if (step == list.steps.end()) return;
    if (auto* action = std::get_if<Variant>(&step->action.v)) fn(*action);
}

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

}  // namespace

void append_typed_text(StepList& list, std::uint64_t id, std::string_view text) {
    change_first<Action::Type>(list, id, [&](Action::Type& type) { type.text.append(text); });
}

void pop_typed_char(StepList& list, std::uint64_t id) {
    change_first<Action::Type>(list, id, [](Action::Type& type) {
        std::string& text = type.text;
        while (!text.empty() && is_continuation_byte(text.back())) text.pop_back();
        if (!text.empty()) text.pop_back();
    });
}

void bump_click_count(StepList& list, std::uint64_t id) {
    change_first<Action::Click>(list, id, [](Action::Click& click) { ++click.count; });
}

}  // namespace kivo::guide
