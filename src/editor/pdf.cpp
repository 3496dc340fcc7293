/*
 * Assembles the file in memory as five numbered objects: catalog, page list, page, picture and
 * content stream. Numbers come from the order of the write_object calls, so the literal references
 * such as "4 0 R" hold only while one_page_pdf keeps that order. The offsets gathered on the way
 * become the cross-reference table at the end.
 */
#include "editor/pdf.hpp"

#include <fmt/format.h>

#include "core/jpeg_writer.hpp"

namespace kivo::editor::pdf {

namespace {

constexpr int kJpegQuality = 92;

void append(std::vector<std::uint8_t>& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// One pixel is 0.75 point; the size is worked out in 32-bit floats and written with two decimals.
std::string points(std::uint32_t pixels) { return fmt::format("{:.2f}", float(pixels) * 0.75f); }

}  // namespace

void write_object(std::vector<std::size_t>& offsets, std::vector<std::uint8_t>& output,
                  std::span<const std::uint8_t> body) {
    // The offset is taken before the header goes out, and the grown list then gives the number:
    // the first object is 1.
    offsets.push_back(output.size());
    append(output, fmt::format("{} 0 obj\n", offsets.size()));
    output.insert(output.end(), body.begin(), body.end());
    append(output, "\nendobj\n");
}

void write_object(std::vector<std::size_t>& offsets, std::vector<std::uint8_t>& output, std::string_view body) {
    write_object(offsets, output, std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
}

Result<std::vector<std::uint8_t>> one_page_pdf(const RgbaImage& opaque) {
    auto jpeg = encode_jpeg(opaque, kJpegQuality);
    if (!jpeg) return fail(std::move(jpeg.error()));
    const std::string w = points(opaque.width), h = points(opaque.height);

    std::vector<std::uint8_t> out;
    out.reserve(jpeg->size() + 1024);
    append(out, "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    std::vector<std::size_t> offsets;
    write_object(offsets, out, "<< /Type /Catalog /Pages 2 0 R >>");
    write_object(offsets, out, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    write_object(offsets, out,
                 fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {} {}] /Resources << /XObject << /Im0 4 0 R "
                             ">> >> /Contents 5 0 R >>",
                             w, h));
    std::vector<std::uint8_t> image;
    // /Length counts the JPEG bytes alone, without the newline before endstream.
    append(image, fmt::format("<< /Type /XObject /Subtype /Image /Width {} /Height {} /ColorSpace /DeviceRGB "
                              "/BitsPerComponent 8 /Filter /DCTDecode /Length {} >>\nstream\n",
                              opaque.width, opaque.height, jpeg->size()));
    image.insert(image.end(), jpeg->begin(), jpeg->end());
    append(image, "\nendstream");
    write_object(offsets, out, image);
    // The matrix stretches the unit square a PDF picture fills: 800 x 600 pixels give 600.00 by
    // 450.00 points.
    const std::string content = fmt::format("q {} 0 0 {} 0 0 cm /Im0 Do Q", w, h);
    write_object(offsets, out, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));

    const std::size_t xref = out.size();
    // Entry 0 heads the free list, so five objects make six entries.
    append(out, fmt::format("xref\n0 {}\n0000000000 65535 f \n", offsets.size() + 1));
    // Readers seek by entry number, so each entry must be exactly 20 bytes, the space before the
    // newline included.
    for (const std::size_t offset : offsets) append(out, fmt::format("{:010} 00000 n \n", offset));
    append(out, fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", offsets.size() + 1, xref));
    return out;
}

}  // namespace kivo::editor::pdf
