#pragma once
// The open guide's status line: its steps, the size of its page and whether
// what is shown is saved.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kivo::app {

// "5 steps  ·  340 KB page  ·  Saved": the page's size only once it has been
// written; "Saving…" while a save runs, else "Edited" with changes not yet
// saved, else "Saved".
std::string guide_status_text(std::size_t steps, std::optional<std::uint64_t> page_bytes, bool saving, bool dirty);

}  // namespace kivo::app
