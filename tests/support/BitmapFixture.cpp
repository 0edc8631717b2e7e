// What the tests of the Bitmap natives share.
#include "support/BitmapFixture.h"

#include "assets/Image.h"
#include "engine/IdTables.h"
#include "support/MethodRunner.h"
#include "support/NativeCalls.h"

// Native 100001 with the three ints as arguments; its integer result is the new bitmap's id.
int32_t BitmapFixture::newBitmap(int32_t width, int32_t height, int32_t depth)
{
    return callForInt(100001, intArgs({ width, height, depth }));
}

CImage& BitmapFixture::bitmap(int32_t id)
{
    CImage* image = findBitmap(uint32_t(id));
    // The check is non-fatal, so the test keeps running and gets the shared static empty image.
    // Writes to that image persist across calls.
    EXPECT_NE(image, nullptr) << id;
    static CImage none;
    return image ? *image : none;
}

// Clearing the reports before each call means each entry is checked only against its own errors
// and warnings.
void expectFailures(ScriptReports& reports, const std::vector<NativeFailure>& failures)
{
    for (const NativeFailure& f : failures) {
        SCOPED_TRACE(f.number);
        reports.clear();
        EXPECT_EQ(callNative(f.number, f.args), f.result);
        EXPECT_EQ(reports.errors(), f.errors);
        EXPECT_EQ(reports.warnings(), f.warnings);
    }
}
