#pragma once
// The sizes of the last long texts measured. A text mark's bounds are asked
// for several times in every frame the pointer moves (hit tests, outlines,
// handles), and laying out megabytes of text each time kept the window busy;
// comparing the text with the one remembered costs a small part of that.

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace kivo::editor::render {

using TextExtent = std::pair<float, float>;  // width of the widest line, height of all lines

class MeasureMemo {
public:
    using Measure = std::function<TextExtent(std::string_view text, float size)>;
    MeasureMemo(Measure measure, std::size_t capacity) : measure_(std::move(measure)), capacity_(capacity) {}
    // What `measure` gives for the text at this size, measured again only
    // when no remembered text is equal to it byte for byte at the same size.
    TextExtent operator()(std::string_view text, float size);

private:
    struct Entry {
        std::string text;
        float size = 0.0f;
        TextExtent extent;
    };
    Measure measure_;
    std::size_t capacity_;
    std::deque<Entry> entries_;  // the most recently used first
};

}  // namespace kivo::editor::render
