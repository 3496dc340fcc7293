#include "guide/packed_file.hpp"

#include <cstring>

#include <fmt/format.h>

#include "core/utf8.hpp"

namespace kivo::guide {

namespace {

constexpr std::uint32_t kMaxNameLength = 255;

template <typename T>
void put_le(std::vector<std::uint8_t>& out, T v) {
    for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

template <typename T>
T get_le(std::span<const std::uint8_t> bytes) {
    T v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<T>(bytes[i]) << (8 * i);
    return v;
}

std::unexpected<Error> damaged(std::string cause) {
    return fail(Error(std::move(cause)).context("the guide file is damaged"));
}

}  // namespace

void put_entry(std::vector<std::uint8_t>& out, std::string_view name, std::span<const std::uint8_t> data) {
    put_le<std::uint32_t>(out, static_cast<std::uint32_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    put_le<std::uint64_t>(out, data.size());
    out.insert(out.end(), data.begin(), data.end());
}

Result<std::vector<std::uint8_t>> pack_guide_file(const GuideDoc& doc) {
    auto json = GuideFile::from_guide(doc).to_json_compact();
    if (!json) return fail(std::move(json.error()));
    std::vector<std::uint8_t> out(kPackedFirstLine.begin(), kPackedFirstLine.end());
    put_entry(out, kPackedGuideEntry, std::span(reinterpret_cast<const std::uint8_t*>(json->data()), json->size()));
    for (const ShotRef& shot : distinct_shots(doc.steps)) put_entry(out, shot_file_name(shot->hash), shot->png);
    return out;
}

Result<PackedEntries> unpack_guide_file(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kPackedFirstLine.size() ||
        std::memcmp(bytes.data(), kPackedFirstLine.data(), kPackedFirstLine.size()) != 0)
        return fail("this isn't a Kivo guide file");
    PackedEntries entries;
    std::span<const std::uint8_t> rest = bytes.subspan(kPackedFirstLine.size());
    while (rest.size() >= 4) {
        const auto name_length = get_le<std::uint32_t>(rest);
        rest = rest.subspan(4);
        if (name_length > kMaxNameLength) return damaged(fmt::format("an entry name of {} bytes", name_length));
        if (rest.size() < name_length) return fail("the guide file is cut short");
        const std::string name(reinterpret_cast<const char*>(rest.data()), name_length);
        rest = rest.subspan(name_length);
        if (!is_utf8(name)) return damaged("an entry name is not UTF-8");
        if (!is_plain_file_name(name)) return damaged(fmt::format("the entry name \"{}\" is not a plain file name",
                                                                  utf8_lossy(name)));
        if (rest.size() < 8) return fail("the guide file is cut short");
        const auto data_length = get_le<std::uint64_t>(rest);
        rest = rest.subspan(8);
        if (rest.size() < data_length) return fail("the guide file is cut short");
        entries.insert_or_assign(name, rest.first(static_cast<std::size_t>(data_length)));
        rest = rest.subspan(static_cast<std::size_t>(data_length));
    }
    return entries;
}

Result<ShotRef> load_packed_shot(ShotCache& cache, const PackedEntries& entries, const std::string& name) {
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    auto entry = entries.find(name);
    if (entry == entries.end())
        return fail(Error("not in the file").context(fmt::format("screenshot {} is missing", name)));
    auto shot = Shot::from_png(std::vector<std::uint8_t>(entry->second.begin(), entry->second.end()));
    if (!shot) return shot;
    cache.emplace(name, *shot);
    return shot;
}

Result<GuideDoc> read_packed_guide(std::span<const std::uint8_t> bytes) {
    auto entries = unpack_guide_file(bytes);
    if (!entries) return fail(std::move(entries.error()));
    auto json = entries->find(kPackedGuideEntry);
    if (json == entries->end()) return fail("the guide file has no guide in it");
    auto file = GuideFile::from_json(
        std::string_view(reinterpret_cast<const char*>(json->second.data()), json->second.size()));
    if (!file) return fail(std::move(file.error()).context("reading the guide"));
    ShotCache cache;
    return file->into_doc([&](const std::string& name) { return load_packed_shot(cache, *entries, name); });
}

}  // namespace kivo::guide
