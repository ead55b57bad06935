// Writes small sheet files into a folder: the seed corpus of the sheet reader's fuzzer.
//   make_mef_seeds <folder>
// Seeds: a sheet of icons, one of lines and one of areas, each over a tree of three plots with
// records of fixed and variable size and first points of several widths.

#include "magma/mef_writer.h"

#include <cstdio>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_mef_seeds <folder>\n");
        return 2;
    }
    const fs::path folder(argv[1]);
    fs::create_directories(folder);
    const struct {
        DataMeaning kind;
        const char* name;
    } sheets[] = {{dmIcon, "icons.mef"}, {dmLine, "lines.mef"}, {dmArea, "areas.mef"}};
    for (const auto& s : sheets) {
        magma::MefWriter writer(s.kind, 2, 0);
        for (int plot = 0; plot < 3; ++plot) {
            writer.setFloor(plot, plot * 4);
            for (int i = 0; i < 4; ++i) {
                const int scale = plot == 2 ? 400000 : 300;
                std::vector<TmPoint<int>> points;
                for (int k = 0; k < 3 + i * 2; ++k)
                    points.emplace_back(plot * 2000000 + k * scale * (i + 1), (k % 2) * scale + i * 5000);
                if (s.kind == dmIcon)
                    writer.addIcon(plot, static_cast<std::uint8_t>(i * 60), points.front());
                else
                    writer.addShape(plot, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i << 1),
                                    points.data(), static_cast<int>(points.size()));
            }
        }
        writer.write(filedriver::FilePath((folder / s.name).wstring()));
    }
    return 0;
}
