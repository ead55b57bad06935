#include "tests/main/installation.h"

namespace orbisk::test {

bool buildSampleAtlas(const Installation& installation)
{
    const auto extract = sharedData("osm/monaco.osm.pbf");
    if (!extract)
        return false;
    QProcess builder;
    builder.setProcessEnvironment(installation.environment());
    builder.start(QStringLiteral(ORBISK_ATLAS_BUILDER),
                  {QString::fromStdString(extract->string()), QString::fromStdString(installation.atlas().string())});
    EXPECT_TRUE(builder.waitForFinished(kBoundMs));
    EXPECT_EQ(builder.exitCode(), 0) << builder.readAllStandardError().toStdString();
    installation.writeConfiguration();
    return builder.exitCode() == 0;
}

} // namespace orbisk::test
