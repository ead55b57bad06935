// Our PNG decoder against libpng on the same files, in the same run:
//   - a photo-sized 3000 × 2000 RGB 8-bit picture (smooth gradients under sensor-like noise),
//     written by libpng at its default compression with adaptive filters;
//   - every valid PngSuite file (small pictures of every colour type, depth and interlace).
// Both decode from memory into 8-bit RGBA rows, checking every CRC and the Adler-32. The peer
// uses libpng's row interface with expand, strip_16, gray_to_rgb, a filler alpha and interlace
// handling into a fresh buffer as ours gets, its fastest honest path to the same output. Before
// timing, each file's two outputs are compared byte for byte. bytes_per_second counts RGBA
// output. Goal: within 2× of libpng on the large picture.
//
// That is the peer's strongest honest setup for the same output: the checks ours makes (CRC and
// Adler-32) stay on, since leaving them out would be less work, and nothing is read from a file.

#include "bench/bench_support.h"
#include "bench/ratio_reporter.h"
#include "ptolemaios/png_decoder.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

struct Source {
    const Bytes* bytes;
    std::size_t pos;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (source->pos + length > source->bytes->size())
        png_error(png, "read past the data");
    std::memcpy(out, source->bytes->data() + source->pos, length);
    source->pos += length;
}

// libpng's decoding into 8-bit RGBA; false when libpng refuses the file.
bool libpngDecode(const Bytes& file, Bytes& rgba, std::vector<png_bytep>& rows)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    Source source{&file, 0};
    png_set_read_fn(png, &source, readFromMemory);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    rgba.resize(std::size_t(width) * height * 4);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = rgba.data() + std::size_t(y) * width * 4;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

void writeToMemory(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// A photo-like picture: soft gradients and blobs under per-pixel noise, so that the filters and
// the compressor meet what cameras give them.
Bytes makePhoto(int width, int height)
{
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 3.0);
    Bytes rgb(std::size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width, v = double(y) / height;
            const double base[3] = {120 + 90 * u - 40 * v + 30 * std::sin(9 * u * v),
                                    90 + 100 * v + 25 * std::cos(7 * u),
                                    160 - 80 * u * v + 20 * std::sin(5 * v + 3 * u)};
            for (int c = 0; c < 3; ++c) {
                const double value = base[c] + noise(random);
                rgb[(std::size_t(y) * width + x) * 3 + c] = static_cast<unsigned char>(value < 0     ? 0
                                                                                       : value > 255 ? 255
                                                                                                     : value);
            }
        }
    Bytes file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
        throw std::runtime_error("libpng could not write the photo");
    png_set_write_fn(png, &file, writeToMemory, nullptr);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, rgb.data() + std::size_t(y) * width * 3);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return file;
}

const Bytes& photo()
{
    static const Bytes file = makePhoto(3000, 2000);
    return file;
}

// The valid PngSuite files, read once.
const std::vector<Bytes>& suite()
{
    static const std::vector<Bytes> files = [] {
        std::vector<Bytes> out;
        const std::filesystem::path folder = orbisk::bench::sharedData() / "png";
        if (!std::filesystem::is_directory(folder))
            return out;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (entry.path().extension() != ".png" || name[0] == 'x')
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return out;
    }();
    return files;
}

// Both decoders give the same pixels for every file, or the program fails.
bool sameOutput(benchmark::State& state, const std::vector<const Bytes*>& files)
{
    for (std::size_t i = 0; i < files.size(); ++i) {
        const Bytes* file = files[i];
        ptolemaios::PngDecoder decoder;
        Bytes ours, theirs;
        std::vector<png_bytep> rows;
        decoder.decode(ours, file->data(), file->size());
        if (decoder.hasError() || !libpngDecode(*file, theirs, rows) || ours != theirs)
            return orbisk::bench::answersDiffer(state, "the decoders disagree on file " + std::to_string(i) + " of " +
                                                           std::to_string(files.size()) + " (" +
                                                           std::to_string(file->size()) + " bytes)");
    }
    return true;
}

std::vector<const Bytes*> filesOf(bool large)
{
    std::vector<const Bytes*> files;
    if (large)
        files.push_back(&photo());
    else
        for (const Bytes& file : suite())
            files.push_back(&file);
    return files;
}

void runOurs(benchmark::State& state, bool large)
{
    const std::vector<const Bytes*> files = filesOf(large);
    if (files.empty()) {
        state.SkipWithError("PngSuite not found");
        return;
    }
    if (!sameOutput(state, files))
        return;
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const Bytes* file : files) {
            ptolemaios::PngDecoder decoder;
            Bytes rgba;
            decoder.decode(rgba, file->data(), file->size());
            bytes += rgba.size();
            benchmark::DoNotOptimize(rgba.data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void runLibpng(benchmark::State& state, bool large)
{
    const std::vector<const Bytes*> files = filesOf(large);
    if (files.empty()) {
        state.SkipWithError("PngSuite not found");
        return;
    }
    if (!sameOutput(state, files))
        return;
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const Bytes* file : files) {
            Bytes rgba;
            std::vector<png_bytep> rows;
            libpngDecode(*file, rgba, rows);
            bytes += rgba.size();
            benchmark::DoNotOptimize(rgba.data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_Photo_Ours(benchmark::State& state)
{
    runOurs(state, true);
}
void BM_Photo_Libpng(benchmark::State& state)
{
    runLibpng(state, true);
}
void BM_PngSuite_Ours(benchmark::State& state)
{
    runOurs(state, false);
}
void BM_PngSuite_Libpng(benchmark::State& state)
{
    runLibpng(state, false);
}

BENCHMARK(BM_Photo_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Photo_Libpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngSuite_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PngSuite_Libpng)->Unit(benchmark::kMicrosecond);

} // namespace
