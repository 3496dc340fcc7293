// Any bytes as the "guide.json" of an editable copy whose folder holds one
// picture, "shot.png". The library's preview file, when there is one, is a
// plain name inside the copy; a guide that opens writes a copy elsewhere that
// opens to the same guide.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "core/atomic_file.hpp"
#include "core/image.hpp"
#include "fuzz_check.hpp"
#include "guide/editable_copy.hpp"
#include "guide/guide_file.hpp"

namespace {

namespace fs = std::filesystem;
namespace g = kivo::guide;

// A private folder, removed at exit, with the page "read.html" whose copy
// holds "shot.png", and the page "written.html" that guides which open are
// written to.
struct Pages {
    fs::path root;
    fs::path read;
    fs::path written;

    Pages() {
        char name[] = "/tmp/kivo-fuzz-copy-XXXXXX";
        KIVO_FUZZ_CHECK(::mkdtemp(name) != nullptr);
        root = name;
        read = root / "read.html";
        written = root / "written.html";
        fs::create_directories(g::editable_copy_dir(read));
        auto png = kivo::encode_png(kivo::RgbaImage::filled(3, 2, 0xff336699u));
        KIVO_FUZZ_CHECK(png.has_value());
        KIVO_FUZZ_CHECK(
            kivo::write_file_atomic(g::editable_copy_dir(read) / "shot.png", std::as_bytes(std::span(*png))));
    }
    ~Pages() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    Pages(const Pages&) = delete;
    Pages& operator=(const Pages&) = delete;
};

const Pages& pages() {
    static const Pages made;
    return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Pages& p = pages();
    const fs::path folder = g::editable_copy_dir(p.read);
    {
        // A plain write: the program's own writes flush to the disk, which
        // would make most of the fuzzer's time waiting.
        std::ofstream out(folder / "guide.json", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        KIVO_FUZZ_CHECK(out.good());
    }
    if (auto first = g::first_picture_file(p.read)) {
        KIVO_FUZZ_CHECK(first->parent_path() == folder);
        KIVO_FUZZ_CHECK(g::is_plain_file_name(first->filename().native()));
    }
    auto doc = g::read_editable_copy(p.read);
    if (!doc) return 0;
    if (!g::write_editable_copy(p.written, *doc)) return 0;  // an edited picture that does not encode
    auto again = g::read_editable_copy(p.written);
    KIVO_FUZZ_CHECK(again.has_value());
    KIVO_FUZZ_CHECK(g::GuideFile::from_guide(*again) == g::GuideFile::from_guide(*doc));
    return 0;
}
