#include "core/clock.hpp"

#include <vector>

namespace kivo {
namespace {

std::mutex clock_mutex;
std::shared_ptr<const Clock> current;
// clock() hands out references, so a replaced clock stays alive until the process ends.
std::vector<std::shared_ptr<const Clock>> retired;

}  // namespace

const Clock& clock() {
    static const SystemClock system;
    std::lock_guard lock(clock_mutex);
    return current ? *current : system;
}

void set_clock(std::shared_ptr<const Clock> c) {
    std::lock_guard lock(clock_mutex);
    if (current) retired.push_back(current);
    current = std::move(c);
}

}  // namespace kivo
