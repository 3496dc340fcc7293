#pragma once
// The shape half of an annotation: which of the fourteen marks it is, with
// the geometry and settings that belong to that mark alone.

#include <array>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/image.hpp"

namespace kivo::editor::model {

// A point in picture pixels; y grows downward.
struct P {
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const P&) const = default;
};

// The points of a pen or highlighter stroke, which may be very many. Copies
// share one list: a mark copied into the undo history, the canvas's still
// layers or a drawing worker costs no copy of its points, and copies that
// were never changed compare equal without looking at them. A change goes
// through edit(), which first gives this copy a list of its own if the list
// is shared; a shared list is never changed.
class Points {
public:
    using value_type = P;
    using iterator = const P*;
    using const_iterator = const P*;

    Points() = default;
    Points(std::vector<P> list)  // NOLINT: a list of points is the points
        : list_(std::make_shared<std::vector<P>>(std::move(list))) {}
    Points(std::initializer_list<P> list) : Points(std::vector<P>(list)) {}

    const std::vector<P>& list() const { return list_ ? *list_ : no_points(); }
    operator const std::vector<P>&() const { return list(); }  // NOLINT: read as the list it is
    // The list to change, this copy's own.
    std::vector<P>& edit() {
        if (!list_) {
            list_ = std::make_shared<std::vector<P>>();
        } else if (list_.use_count() != 1) {
            list_ = std::make_shared<std::vector<P>>(*list_);
        } else {
            // The other copies' last reads come before this change.
            std::atomic_thread_fence(std::memory_order_acquire);
        }
        return *list_;
    }

    std::size_t size() const { return list().size(); }
    bool empty() const { return list().empty(); }
    const P* data() const { return list().data(); }
    const P* begin() const { return data(); }
    const P* end() const { return data() + size(); }
    const P& operator[](std::size_t i) const { return list()[i]; }
    const P& front() const { return list().front(); }
    const P& back() const { return list().back(); }
    void push_back(P p) { edit().push_back(p); }

    friend bool operator==(const Points& a, const Points& b) { return a.list_ == b.list_ || a.list() == b.list(); }
    friend bool operator==(const Points& a, const std::vector<P>& b) { return a.list() == b; }

private:
    static const std::vector<P>& no_points() {
        static const std::vector<P> none;
        return none;
    }
    std::shared_ptr<std::vector<P>> list_;
};

enum class BlurStyle : std::uint8_t { Pixelate = 0, Gaussian = 1 };

enum class StampShape : std::uint8_t {
    Check, Cross, Warning, Question, Info, Plus, ThumbsUp, ThumbsDown, Smile, Sad, Heart, Star,
    Sparkle, Lightning, Idea, Flag, Pin, Bookmark, Eye, Lock, Clock, Target, Arrow, Play,
};
inline constexpr std::size_t kStampShapeCount = 24;

// The names of the 24 stamps in value order.
inline constexpr std::array<std::string_view, kStampShapeCount> kStampShapeNames = {
    "Check", "Cross", "Warning", "Question", "Info", "Plus", "ThumbsUp", "ThumbsDown",
    "Smile", "Sad", "Heart", "Star", "Sparkle", "Lightning", "Idea", "Flag",
    "Pin", "Bookmark", "Eye", "Lock", "Clock", "Target", "Arrow", "Play",
};

// Pictures are shared, never copied, between copies of a Kind.
using SharedImage = std::shared_ptr<const RgbaImage>;

struct Kind {
    struct Arrow { P a, b; bool operator==(const Arrow&) const = default; };
    struct Line { P a, b; bool operator==(const Line&) const = default; };
    struct Rect { P a, b; bool operator==(const Rect&) const = default; };
    struct Ellipse { P a, b; bool operator==(const Ellipse&) const = default; };
    struct Pen { Points pts; bool operator==(const Pen&) const = default; };
    struct Highlight { Points pts; bool operator==(const Highlight&) const = default; };
    struct Text {
        P pos;
        std::string text;
        float size = 0.0f;
        bool background = false;
        bool operator==(const Text&) const = default;
    };
    struct Step {
        P pos;
        std::uint32_t n = 0;
        float radius = 0.0f;
        bool operator==(const Step&) const = default;
    };
    struct Blur {
        P a, b;
        BlurStyle style = BlurStyle::Pixelate;
        float strength = 50.0f;
        bool operator==(const Blur&) const = default;
    };
    struct Spotlight { P a, b; bool operator==(const Spotlight&) const = default; };
    struct Magnify {
        P a, b;
        float zoom = 0.0f;
        bool operator==(const Magnify&) const = default;
    };
    struct Stamp {
        P pos;
        float size = 0.0f;
        StampShape stamp = StampShape::Check;
        bool operator==(const Stamp&) const = default;
    };
    struct Fill {
        P seed;
        float tolerance = 0.0f;
        std::array<P, 2> area{};
        bool operator==(const Fill&) const = default;
    };
    struct Image {
        P pos;
        float w = 0.0f;
        float h = 0.0f;
        SharedImage img;
        // Equal pictures compare equal even when held through different handles.
        bool operator==(const Image& o) const;
    };

    // The tag is the variant's index; other code switches on it in this order.
    enum class Tag : std::uint8_t {
        Arrow, Line, Rect, Ellipse, Pen, Highlight, Text, Step, Blur, Spotlight, Magnify, Stamp,
        Fill, Image,
    };
    static constexpr std::size_t kCount = 14;

    using Variant = std::variant<Arrow, Line, Rect, Ellipse, Pen, Highlight, Text, Step, Blur,
                                 Spotlight, Magnify, Stamp, Fill, Image>;
    Variant v;

    Tag tag() const { return static_cast<Tag>(v.index()); }
    template <typename T> T* get() { return std::get_if<T>(&v); }
    template <typename T> const T* get() const { return std::get_if<T>(&v); }

    static const std::array<std::string_view, kCount>& names();
    std::string_view name() const { return names()[v.index()]; }
    static std::optional<Tag> tag_from_name(std::string_view name);

    bool operator==(const Kind&) const = default;
};

}  // namespace kivo::editor::model
