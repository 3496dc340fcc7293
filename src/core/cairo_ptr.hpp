#pragma once
// Owners of cairo objects: each frees its object with the matching cairo call
// when it goes. Core links no cairo itself; a folder using these links it.

#include <cairo.h>

#include <memory>

namespace kivo {

template <typename T, void (*destroy)(T*)>
struct CairoDestroy {
    void operator()(T* object) const { destroy(object); }
};

using CairoPtr = std::unique_ptr<cairo_t, CairoDestroy<cairo_t, cairo_destroy>>;
using CairoSurfacePtr = std::unique_ptr<cairo_surface_t, CairoDestroy<cairo_surface_t, cairo_surface_destroy>>;
using CairoPatternPtr = std::unique_ptr<cairo_pattern_t, CairoDestroy<cairo_pattern_t, cairo_pattern_destroy>>;

}  // namespace kivo
