#pragma once
// Records declare their fields once — name, order, default, when left out —
// and both reading and writing are driven by that one declaration.
//
//   template <> struct kivo::json::RecordOf<P> {
//       static const RecordLayout<P>& layout() {
//           static constexpr Field<P> fields[] = {field<&P::x>("x"), field<&P::y>("y")};
//           static constexpr RecordLayout<P> s{"struct P", "struct P with 2 elements", fields};
//           return s;
//       }
//   };
//
// A record reads from an object (members in any order, unknown ones skipped,
// a repeated one refused) or from an array of its values in field order.

#include <array>
#include <bitset>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/fatal.hpp"
#include "core/json/reader.hpp"
#include "core/json/writer.hpp"

namespace kivo::json {

// Whether a field may be left out.
enum class Presence {
    Required,  // missing in an object or an array is an error
    Optional,  // missing in an object means none; an array must hold it
    Default,   // missing anywhere takes the default
    // Named in an object only; an array form leaves it out (its default), so
    // a record can grow without changing the array form it always had.
    ObjectOnly,
};

template <typename R>
struct Field {
    std::string_view name;
    Presence presence = Presence::Required;
    bool (*read)(Reader&, R&) = nullptr;
    void (*write)(Writer&, const R&) = nullptr;
    void (*take_default)(R&, const R&) = nullptr;
    // When set and true, the member is not written.
    bool (*omit)(const R&) = nullptr;
};

template <typename R>
struct RecordLayout {
    std::string_view expecting;    // "struct Project"
    std::string_view length_text;  // "struct Project with 3 elements"
    std::span<const Field<R>> fields;
    // The record whose values missing fields take; R{} when not set.
    R (*make_default)() = nullptr;
};

// Specialised by each record type: static const RecordLayout<R>& layout().
template <typename R>
struct RecordOf;
// Specialised by each enumeration without data: static constexpr names (in
// value order, as written), and optionally read_names with read_values for
// names that are accepted on reading only.
template <typename E>
struct EnumOf;

template <typename T>
concept DeclaredRecord = requires { RecordOf<T>::layout(); };
template <typename T>
concept DeclaredEnum = requires { EnumOf<T>::names; };

// How values of a type read and write; specialised below and by records
// whose shape needs code of its own.
template <typename T>
struct Codec;

template <typename M>
struct MemberOf;
template <typename C, typename V>
struct MemberOf<V C::*> {
    using Record = C;
    using Value = V;
};

template <auto M, typename C = Codec<typename MemberOf<decltype(M)>::Value>>
constexpr Field<typename MemberOf<decltype(M)>::Record> field(
    std::string_view name, Presence presence = Presence::Required,
    bool (*omit)(const typename MemberOf<decltype(M)>::Record&) = nullptr) {
    using R = typename MemberOf<decltype(M)>::Record;
    return Field<R>{
        name,
        presence,
        [](Reader& r, R& rec) { return C::read(r, rec.*M); },
        [](Writer& w, const R& rec) { C::write(w, rec.*M); },
        [](R& rec, const R& defaults) { rec.*M = defaults.*M; },
        omit,
    };
}

template <typename R>
bool read_record(Reader& r, const RecordLayout<R>& layout, R& out) {
    KIVO_CHECK(layout.fields.size() <= 64, "a record declares more fields than reading tracks");
    std::optional<R> defaults;
    auto default_record = [&]() -> const R& {
        if (!defaults) defaults = layout.make_default ? layout.make_default() : R{};
        return *defaults;
    };
    auto on_seq = [&](Reader::Seq& seq) {
        for (std::size_t i = 0; i < layout.fields.size(); ++i) {
            const Field<R>& f = layout.fields[i];
            if (f.presence == Presence::ObjectOnly) {
                f.take_default(out, default_record());
                continue;
            }
            bool has = false;
            if (!r.next_element(seq, has)) return false;
            if (has) {
                if (!f.read(r, out)) return false;
            } else if (f.presence == Presence::Default) {
                f.take_default(out, default_record());
            } else {
                return r.invalid_length(i, layout.length_text);
            }
        }
        return true;
    };
    auto on_map = [&](Reader::Map& map) {
        std::bitset<64> seen;
        std::string key;
        for (;;) {
            bool has = false;
            if (!r.next_key(map, has)) return false;
            if (!has) break;
            if (!r.read_key(key)) return false;
            std::size_t i = 0;
            while (i < layout.fields.size() && layout.fields[i].name != key) ++i;
            if (i == layout.fields.size()) {
                if (!r.read_colon() || !r.ignore_value()) return false;
                continue;
            }
            if (seen[i]) return r.duplicate_field(layout.fields[i].name);
            seen[i] = true;
            if (!r.read_colon() || !layout.fields[i].read(r, out)) return false;
        }
        for (std::size_t i = 0; i < layout.fields.size(); ++i) {
            if (seen[i]) continue;
            const Field<R>& f = layout.fields[i];
            if (f.presence == Presence::Required) return r.missing_field(f.name);
            f.take_default(out, default_record());
        }
        return true;
    };
    return r.read_struct(layout.expecting, on_seq, on_map);
}

template <typename R>
void write_record(Writer& w, const RecordLayout<R>& layout, const R& rec) {
    w.begin_object();
    for (const Field<R>& f : layout.fields) {
        if (f.omit && f.omit(rec)) continue;
        w.key(f.name);
        f.write(w, rec);
    }
    w.end_object();
}

// ---- codecs of plain values

template <>
struct Codec<bool> {
    static bool read(Reader& r, bool& v) { return r.read_bool(v); }
    static void write(Writer& w, bool v) { w.boolean(v); }
};

template <typename U, const char* Name>
struct UnsignedCodec {
    static bool read(Reader& r, U& v) {
        std::uint64_t x = 0;
        if (!r.read_unsigned(x, std::numeric_limits<U>::max(), Name)) return false;
        v = static_cast<U>(x);
        return true;
    }
    static void write(Writer& w, U v) { w.u64(v); }
};
inline constexpr char kU8[] = "u8";
inline constexpr char kU32[] = "u32";
inline constexpr char kU64[] = "u64";
template <> struct Codec<std::uint8_t> : UnsignedCodec<std::uint8_t, kU8> {};
template <> struct Codec<std::uint32_t> : UnsignedCodec<std::uint32_t, kU32> {};
template <> struct Codec<std::uint64_t> : UnsignedCodec<std::uint64_t, kU64> {};

template <>
struct Codec<float> {
    static bool read(Reader& r, float& v) { return r.read_f32(v); }
    static void write(Writer& w, float v) { w.f32(v); }
};

template <>
struct Codec<std::string> {
    static bool read(Reader& r, std::string& v) { return r.read_string(v); }
    static void write(Writer& w, const std::string& v) { w.string(v); }
};

template <typename T>
struct Codec<std::optional<T>> {
    static bool read(Reader& r, std::optional<T>& v) {
        bool some = false;
        if (!r.read_option(some)) return false;
        if (!some) {
            v.reset();
            return true;
        }
        T inner{};
        if (!Codec<T>::read(r, inner)) return false;
        v = std::move(inner);
        return true;
    }
    static void write(Writer& w, const std::optional<T>& v) {
        if (v) Codec<T>::write(w, *v);
        else w.null();
    }
};

template <typename T>
struct Codec<std::vector<T>> {
    static bool read(Reader& r, std::vector<T>& v) {
        v.clear();
        return r.read_seq("a sequence", [&](Reader::Seq& seq) {
            for (;;) {
                bool has = false;
                if (!r.next_element(seq, has)) return false;
                if (!has) return true;
                T item{};
                if (!Codec<T>::read(r, item)) return false;
                v.push_back(std::move(item));
            }
        });
    }
    static void write(Writer& w, const std::vector<T>& v) {
        w.begin_array();
        for (const T& item : v) Codec<T>::write(w, item);
        w.end_array();
    }
};

// Exactly N values; `Tuple` only changes what errors expect.
template <typename T, std::size_t N, bool Tuple = false>
struct ArrayCodec {
    static std::string_view expecting() {
        static const std::string text = Tuple ? "a tuple of size " + std::to_string(N)
                                              : "an array of length " + std::to_string(N);
        return text;
    }
    static bool read(Reader& r, std::array<T, N>& v) {
        return r.read_seq(expecting(), [&](Reader::Seq& seq) {
            for (std::size_t i = 0; i < N; ++i) {
                bool has = false;
                if (!r.next_element(seq, has)) return false;
                if (!has) return r.invalid_length(i, expecting());
                if (!Codec<T>::read(r, v[i])) return false;
            }
            return true;
        });
    }
    static void write(Writer& w, const std::array<T, N>& v) {
        w.begin_array();
        for (const T& item : v) Codec<T>::write(w, item);
        w.end_array();
    }
};
template <typename T, std::size_t N>
struct Codec<std::array<T, N>> : ArrayCodec<T, N> {};

template <DeclaredRecord R>
struct Codec<R> {
    static bool read(Reader& r, R& v) { return read_record(r, RecordOf<R>::layout(), v); }
    static void write(Writer& w, const R& v) { write_record(w, RecordOf<R>::layout(), v); }
};

// Enumerations without data: "Name" or {"Name": null}.
template <DeclaredEnum E>
struct Codec<E> {
    static bool read(Reader& r, E& v) {
        return r.read_enum([&](Reader::VariantForm form) {
            std::size_t i = 0;
            if constexpr (requires { EnumOf<E>::read_names; }) {
                if (!r.read_variant(EnumOf<E>::read_names, i)) return false;
                v = static_cast<E>(EnumOf<E>::read_values[i]);
            } else {
                if (!r.read_variant(EnumOf<E>::names, i)) return false;
                v = static_cast<E>(i);
            }
            if (form == Reader::VariantForm::Name) return true;
            return r.read_colon() && r.read_unit();
        });
    }
    static void write(Writer& w, E v) { w.string(EnumOf<E>::names[static_cast<std::size_t>(v)]); }
};

// An ordered map keyed by an enumeration, values as strings; a key given
// twice keeps the later value.
template <DeclaredEnum E>
struct Codec<std::map<E, std::string>> {
    static bool read(Reader& r, std::map<E, std::string>& v) {
        v.clear();
        return r.read_map("a map", [&](Reader::Map& map) {
            for (;;) {
                bool has = false;
                if (!r.next_key(map, has)) return false;
                if (!has) return true;
                E key{};
                std::string value;
                if (!Codec<E>::read(r, key) || !r.read_colon() || !r.read_string(value)) return false;
                v[key] = std::move(value);
            }
        });
    }
    static void write(Writer& w, const std::map<E, std::string>& v) {
        w.begin_object();
        for (const auto& [key, value] : v) {
            w.key(EnumOf<E>::names[static_cast<std::size_t>(key)]);
            w.string(value);
        }
        w.end_object();
    }
};

// ---- whole documents

// Reads one value; after it only whitespace may follow.
template <typename T>
Result<T> from_json(std::string_view text) {
    Reader r(text);
    T value{};
    if (!Codec<T>::read(r, value) || !r.end()) return std::unexpected(r.error());
    return value;
}

// Appends the value's JSON; fails only when a record's writer failed.
template <typename T>
Result<void> append_json(std::string& out, const T& value, Layout layout) {
    Writer w(out, layout);
    Codec<T>::write(w, value);
    if (w.error()) return std::unexpected(*w.error());
    return {};
}

template <typename T>
Result<std::string> to_json(const T& value, Layout layout) {
    std::string out;
    if (auto ok = append_json(out, value, layout); !ok) return std::unexpected(ok.error());
    return out;
}

}  // namespace kivo::json
