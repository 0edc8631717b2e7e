// Window:setDither's starting value, as a title run by the engine meets it: JPG pictures decoded
// before the title touches the switch are dithered unless [General] Dither in the title's settings
// turns dithering off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/CommandOutput.h"
#include "support/EngineProcess.h"
#include "support/FileTestKit.h"
#include "support/PictureFiles.h"

namespace {

// Opens its window, decodes lump 7 (a JPG) as the settings say, then dithered after
// Window:setDither(1), prints how alike the two are (100: the same), lets both go and quits.
const char* const kTitleSource = R"(
.class d
.method boot()V script static
.locals INT32 INT32
  push_int32 -1
  push_int32 -1
  push_int8 64
  push_int8 48
  push_int8 2
  syscall 90001
  pop
  push_int8 7
  push_int8 0
  push_int8 0
  syscall 100002
  pop_local 1
  push_int8 1
  syscall 90027
  push_int8 7
  push_int8 0
  push_int8 0
  syscall 100002
  pop_local 2
  push_string "d: alike "
  push_local 1
  push_local 2
  syscall 100041
  itos
  add_str
  debugprint
  push_local 1
  syscall 100031
  push_local 2
  syscall 100031
  push_int8 0
  quit
  end
)";

TEST(WindowDitherTitle, JpgPicturesAreDitheredUnlessTheSettingsTurnItOff)
{
    const std::string work = makeTestFolder();
    RgbPicture gradient { 48, 32, {} };
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x)
            gradient.rgb.insert(gradient.rgb.end(), { uint8_t(x * 5), uint8_t(y * 7), uint8_t(x + y) });
    writePpm(work + "/g.ppm", gradient);
    commandOutput("cjpeg -quality 90 '" + work + "/g.ppm' > '" + work + "/g.jpg'");
    const std::string jpg = readHostFile(work + "/g.jpg");
    ASSERT_FALSE(jpg.empty());
    struct Case {
        std::string settings;
        bool alike;
    };
    for (const Case& c : { Case { "", true }, Case { "[General]\r\nDither=1\r\n", true },
             Case { "[General]\r\nDither=0\r\n", false } }) {
        SCOPED_TRACE(c.settings);
        std::vector<PanLumpInput> lumps = titleLumps("d", "[Video]\r\nDevice=GDI\r\n" + c.settings, kTitleSource);
        lumps.push_back({ 7, 9, "g.jpg", std::vector<uint8_t>(jpg.begin(), jpg.end()) });
        const EngineRun run = runTitle(makeTitleFolder("d", lumps), "d", {});
        ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
        const size_t at = run.errorOutput.find("d: alike ");
        ASSERT_NE(at, std::string::npos) << run.errorOutput;
        const int alike = std::stoi(run.errorOutput.substr(at + 9));
        if (c.alike)
            EXPECT_EQ(alike, 100);
        else
            EXPECT_LT(alike, 100);
    }
}

}
