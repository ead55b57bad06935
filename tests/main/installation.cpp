#include "tests/main/installation.h"

namespace orbisk::test {

bool installSampleAtlas(const Installation& installation)
{
    namespace fs = std::filesystem;
    const fs::path from(ORBISK_SAMPLE_ATLAS);
    if (!fs::exists(from / "atlas.xml")) {
        ADD_FAILURE() << "the sample atlas was not built (the test sample_atlas makes it)";
        return false;
    }
    const fs::path to = installation.atlas();
    // What the builder made (sheet, style, pictures, database configuration, routing graph); the
    // description names the sheet's folder, which is the installation's own.
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::string atlas = readFile(from / "atlas.xml");
    const std::string old = from.string() + "/";
    for (std::size_t at = atlas.find(old); at != std::string::npos; at = atlas.find(old, at))
        atlas.replace(at, old.size(), to.string() + "/");
    writeFile(to / "atlas.xml", atlas);
    installation.writeConfiguration();
    return true;
}

} // namespace orbisk::test
