/*
 * Hands out named spdlog loggers that share one stderr sink and take their levels from a textual
 * filter. parse_filter() turns the filter into directives, and level_for() picks the one that
 * decides a logger's level. The registry holds the directives, the sink and the loggers made so
 * far, with its mutex held while they are looked up or changed. A logger may be asked for before
 * init(): it starts under the default filter, and apply() resets its level later.
 */
#include "core/log.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include <spdlog/sinks/stdout_color_sinks.h>

namespace kivo::log {
namespace {

constexpr std::string_view kDefaultFilter = "kivo=info";

struct Directive {
    std::string target;  // empty: every target
    spdlog::level::level_enum level;
};

struct LevelName {
    std::string_view name;
    spdlog::level::level_enum level;
};

constexpr LevelName kLevels[] = {
    {"error", spdlog::level::err},  {"warn", spdlog::level::warn},
    {"info", spdlog::level::info},  {"debug", spdlog::level::debug},
    {"trace", spdlog::level::trace}, {"off", spdlog::level::off},
};

// Ignores case in `text` only, so the names in kLevels must stay lower case.
std::optional<spdlog::level::level_enum> parse_level(std::string_view text) {
    for (const auto& l : kLevels)
        if (l.name.size() == text.size() &&
            std::equal(text.begin(), text.end(), l.name.begin(),
                       [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }))
            return l.level;
    return std::nullopt;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// "target=level", "target" (everything) or "level" (every target), comma separated.
std::vector<Directive> parse_filter(std::string_view filter) {
    std::vector<Directive> out;
    // Takes one directive off the front per pass. An empty filter yields no directives, which
    // level_for() turns into "off" for every target.
    while (!filter.empty()) {
        std::size_t comma = filter.find(',');
        std::string_view part = trim(filter.substr(0, comma));
        filter = comma == std::string_view::npos ? std::string_view{} : filter.substr(comma + 1);
        if (part.empty()) continue;
        std::size_t eq = part.find('=');
        if (eq == std::string_view::npos) {
            // A lone word is tried as a level first: "debug" sets every target to debug, while
            // "kivo::json" sets that target to trace.
            if (auto level = parse_level(part)) out.push_back({"", *level});
            else out.push_back({std::string(part), spdlog::level::trace});
            continue;
        }
        std::string_view target = trim(part.substr(0, eq));
        auto level = parse_level(trim(part.substr(eq + 1)));
        if (!level) {
            // Printed directly, since apply() parses with the registry's mutex held and target()
            // would wait on that same mutex. Only this directive is dropped; the others still
            // count.
            std::fprintf(stderr, "warning: invalid logging directive '%.*s', ignoring it\n",
                         static_cast<int>(part.size()), part.data());
            continue;
        }
        out.push_back({std::string(target), *level});
    }
    return out;
}

// "kivo" covers "kivo" and "kivo::x", never "kivox".
bool covers(std::string_view prefix, std::string_view target) {
    // Needs its own case: every name starts with the empty prefix, but what remains would then
    // have to start with "::".
    if (prefix.empty()) return true;
    if (!target.starts_with(prefix)) return false;
    return target.size() == prefix.size() || target.substr(prefix.size()).starts_with("::");
}

// The longest covering target wins, and >= lets the later of two equal ones win. With
// "kivo=info,kivo::json=debug", "kivo::json::x" gets debug (10 characters against 4) and
// "kivo::ui" gets info. A target that nothing covers is off.
spdlog::level::level_enum level_for(const std::vector<Directive>& directives, std::string_view target) {
    const Directive* best = nullptr;
    for (const auto& d : directives)
        if (covers(d.target, target) && (!best || d.target.size() >= best->target.size())) best = &d;
    return best ? best->level : spdlog::level::off;
}

spdlog::color_mode color_mode_from(const char* style) {
    std::string_view s = style ? style : "";
    if (s == "always") return spdlog::color_mode::always;
    if (s == "never") return spdlog::color_mode::never;
    // Also reached when the variable is unset; spdlog then colours only if stderr is a terminal
    // that supports it.
    return spdlog::color_mode::automatic;
}

struct Registry {
    std::mutex mutex;
    std::vector<Directive> directives = parse_filter(kDefaultFilter);
    std::shared_ptr<spdlog::sinks::stderr_color_sink_mt> sink =
        std::make_shared<spdlog::sinks::stderr_color_sink_mt>(spdlog::color_mode::automatic);
    // std::less<> lets target() look up a string_view without building a string first.
    std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;

    Registry() { sink->set_pattern("%Y-%m-%d %H:%M:%S.%e %^%-5l%$ %n: %v"); }
};

Registry& registry() {
    static Registry* r = new Registry();  // outlives every thread that may still log at exit
    return *r;
}

void apply(std::string_view filter, spdlog::color_mode mode) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.directives = parse_filter(filter);
    r.sink->set_color_mode(mode);
    // Changes the existing loggers in place, so code that kept a pointer from target() follows the
    // new filter as well.
    for (auto& [name, logger] : r.loggers) logger->set_level(level_for(r.directives, name));
}

}  // namespace

void init() {
    const char* filter = std::getenv("KIVO_LOG");
    apply(filter ? std::string_view(filter) : kDefaultFilter, color_mode_from(std::getenv("KIVO_LOG_STYLE")));
}

void init_with_filter(std::string_view filter) {
    apply(filter, color_mode_from(std::getenv("KIVO_LOG_STYLE")));
}

// Returns the same logger for the same name. It is kept in this registry only, not in spdlog's
// own, so spdlog::get() does not find it.
std::shared_ptr<spdlog::logger> target(std::string_view name) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (auto it = r.loggers.find(name); it != r.loggers.end()) return it->second;
    auto logger = std::make_shared<spdlog::logger>(std::string(name), r.sink);
    logger->set_level(level_for(r.directives, name));
    // Warnings and worse are flushed at once, so that they are not left in a buffer if the program
    // dies.
    logger->flush_on(spdlog::level::warn);
    r.loggers.emplace(std::string(name), logger);
    return logger;
}

}  // namespace kivo::log
