/*
 * Rescues the readable part of a settings text by trial. The text is parsed into a generic tree,
 * each member is put alone into a small document and offered to Settings::from_json, and what
 * survives is written out and read again as a whole. As the real reader judges each value, no
 * field's rules are repeated here.
 */
#include "config/settings_salvage.hpp"

#include <algorithm>
#include <cstdio>

#include "core/json/reader.hpp"
#include "core/json/writer.hpp"

namespace kivo::config {

namespace {

using json::Content;

void append_content(std::string& out, const Content& value) {
    switch (value.type) {
        case Content::Type::Null: out += "null"; return;
        case Content::Type::Bool: out += value.b ? "true" : "false"; return;
        case Content::Type::U64: out += std::to_string(value.u); return;
        case Content::Type::I64: out += std::to_string(value.i); return;
        case Content::Type::F64: {
            char text[32];
            // Seventeen significant digits bring any double back exactly. 2.0 prints as "2" and so
            // gets its ".0" back below.
            std::snprintf(text, sizeof text, "%.17g", value.f);
            out += text;
            // Kept a fraction, so that it stays a number no integer field takes.
            if (std::string_view(text).find_first_of(".eE") == std::string_view::npos) out += ".0";
            return;
        }
        case Content::Type::String: json::append_escaped(out, value.s); return;
        case Content::Type::Seq:
            out += '[';
            for (std::size_t i = 0; i < value.seq.size(); ++i) {
                if (i) out += ',';
                append_content(out, value.seq[i]);
            }
            out += ']';
            return;
        case Content::Type::Map:
            out += '{';
            for (std::size_t i = 0; i < value.map.size(); ++i) {
                if (i) out += ',';
                json::append_escaped(out, value.map[i].key);
                out += ':';
                append_content(out, value.map[i].value);
            }
            out += '}';
            return;
    }
}

// The settings text holding `member` alone, at the place `path` names.
std::string document_with(const std::vector<std::string>& path, const Content::Member& member) {
    // For path {"guide"} and member record_keys with value 5 the text is
    // {"guide":{"record_keys":5}}: one opening brace per outer key, closed again by the append at
    // the end.
    std::string text;
    for (const std::string& key : path) {
        text += '{';
        json::append_escaped(text, key);
        text += ':';
    }
    text += '{';
    json::append_escaped(text, member.key);
    text += ':';
    append_content(text, member.value);
    text += '}';
    text.append(path.size(), '}');
    return text;
}

// All other keys are absent and take their defaults, so a refusal is down to this member or
// something inside it.
bool reads(const std::vector<std::string>& path, const Content::Member& member) {
    return Settings::from_json(document_with(path, member)).has_value();
}

std::string dotted(const std::vector<std::string>& path, const std::string& key) {
    std::string name;
    for (const std::string& part : path) name += part + ".";
    return name + key;
}

// Drops the members of `object` that do not read where `path` puts them; an
// object that does not read loses only its own members that do not. A key
// given twice is dropped with every copy: neither can be told the right one.
void drop_unreadable(Content& object, std::vector<std::string>& path, std::vector<std::string>& dropped) {
    // Members are copied here, not moved, because the searches for copies still compare the keys
    // of object.map until the loop ends.
    std::vector<Content::Member> kept;
    for (Content::Member& member : object.map) {
        const auto copies = std::ranges::count(object.map, member.key, &Content::Member::key);
        // Compared by address, so a key given three times is reported once.
        const bool first_copy = &*std::ranges::find(object.map, member.key, &Content::Member::key) == &member;
        if (copies > 1) {
            if (first_copy) dropped.push_back(dotted(path, member.key));
            continue;
        }
        // With {"record_keys":5,"record_typing":false} under "guide", the call drops
        // "guide.record_keys", and the second trial below then accepts the rest. For
        // "delay_secs":{} there is nothing to drop, the second trial fails too, and the member
        // itself goes.
        if (!reads(path, member) && member.value.type == Content::Type::Map) {
            path.push_back(member.key);
            drop_unreadable(member.value, path, dropped);
            path.pop_back();
        }
        if (reads(path, member))
            kept.push_back(member);
        else
            dropped.push_back(dotted(path, member.key));
    }
    object.map = std::move(kept);
}

}  // namespace

std::optional<SalvagedSettings> salvage_settings(std::string_view text) {
    json::Reader reader(text);
    Content document;
    // Text after the closing brace is refused as well.
    if (!reader.read_content(document) || !reader.end() || document.type != Content::Type::Map) return std::nullopt;
    std::vector<std::string> path, dropped;
    drop_unreadable(document, path, dropped);
    if (dropped.empty()) return std::nullopt;
    std::string kept;
    append_content(kept, document);
    // Members that read one by one must also read together.
    auto settings = Settings::from_json(kept);
    if (!settings) return std::nullopt;
    return SalvagedSettings{std::move(*settings), std::move(dropped)};
}

}  // namespace kivo::config
