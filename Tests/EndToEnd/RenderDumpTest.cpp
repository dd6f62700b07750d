// Unattended dumps of the real program: one picture per shipped scene and its thumbnail, the
// variant file names, the kept alpha, smoke that shows, and formulas the dump leaves stored.
#include "ProgramRunner.h"

#include "Fakes/PngFile.h"

#include "Engine/Core/Files.h"
#include "Engine/Core/Strings.h"
#include "Engine/Json/Json.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// llvmpipe on a loaded machine is slow; a dump of every scene takes a few minutes at most.
constexpr auto DumpLimit = 10min;

// The shipped scenes in preset order, as their pictures are named.
const char* const ShippedScenes[] = {"001 Formas Basicas", "002 Campo de Girasoles", "003 Orvane Columnas",
                                     "004 Orvane Escenario", "005 Orvane Órbita", "006 Orvane Pantallas",
                                     "007 Orvane Túnel"};

using QivTest::SettingsFile;

// A small output keeps each frame cheap; the rest of the file is given as JSON fields.
void WriteSettings(int32_t Width, int32_t Height, const std::string& MoreFields = "")
{
    const std::string Text = Engine::Format("{\n\t\"OutputW\": %d,\n\t\"OutputH\": %d%s\n}\n", Width, Height,
                                            MoreFields.empty() ? "" : (",\n\t" + MoreFields).c_str());
    ASSERT_TRUE(Engine::Files::WriteText(SettingsFile(), Text));
}

std::set<std::string> FilesIn(const fs::path& Folder)
{
    std::set<std::string> Names;
    std::error_code Error;
    for (const auto& Entry : fs::directory_iterator(Folder, Error)) {
        Names.insert(Entry.path().filename().string());
    }
    return Names;
}

// Runs the program with these switches until it exits by itself; what it printed in Output.
void RunToExit(const std::vector<std::string>& Args, std::string* Output = nullptr)
{
    QivTest::FProgram Program(Args);
    ASSERT_TRUE(Program.Started());
    ASSERT_TRUE(Program.WaitForExit(DumpLimit)) << Program.Output();
    EXPECT_EQ(Program.ExitCode, 0) << Program.Output();
    if (Output) {
        *Output = Program.Output();
    }
}

struct FPicture {
    FImage Image;
    size_t Transparent = 0;   // pixels of alpha 0
    size_t Translucent = 0;   // pixels of alpha below 255
    double MeanLevel = 0;     // mean of the colour channels, 0..255
};

// Reads a written picture and checks its size.
FPicture ReadPicture(const fs::path& File, int32_t Width, int32_t Height)
{
    FPicture Out;
    std::string Error;
    EXPECT_TRUE(QivTest::ReadPngFile(File, Out.Image, Error)) << File << ": " << Error;
    EXPECT_EQ(Out.Image.Width, Width) << File;
    EXPECT_EQ(Out.Image.Height, Height) << File;
    double Sum = 0;
    for (size_t I = 0; I + 3 < Out.Image.Pixels.size(); I += 4) {
        Sum += Out.Image.Pixels[I] + Out.Image.Pixels[I + 1] + Out.Image.Pixels[I + 2];
        Out.Transparent += Out.Image.Pixels[I + 3] == 0;
        Out.Translucent += Out.Image.Pixels[I + 3] != 255;
    }
    const size_t Count = Out.Image.Pixels.size() / 4;
    Out.MeanLevel = Count ? Sum / (3.0 * double(Count)) : 0;
    return Out;
}

std::string Quoted(const fs::path& Folder)
{
    return "\"" + Folder.string() + "\"";
}

// The "SceneFunctions" object of the settings file as text ("" when it has none).
std::string StoredFormulas()
{
    std::string Text, Error;
    FJsonObject Root;
    if (!Engine::Files::ReadText(SettingsFile(), Text) || !Engine::Json::ParseObject(Text, Root, Error)) {
        return "";
    }
    const FJsonObject* Functions = Root.TryGetObject("SceneFunctions");
    return Functions ? Engine::Json::Write(*Functions) : "";
}

} // namespace

// Pictures at the output size, opaque without QivDumpAlpha; thumbnails at their own 320 x 180.
TEST(EndToEnd, DumpWritesEveryShippedSceneAndItsThumbnailThenExits)
{
    WriteSettings(480, 270);
    const fs::path Root = QivTest::MakeTempDir("dump");
    const fs::path Renders = Root / "renders made by the dump";
    const fs::path Thumbs = Root / "thumbs";
    RunToExit({"QivDumpRenders=" + Quoted(Renders), "-QivExitAfterDump", "QivDumpWait=10", "QivDumpThumbs=" + Quoted(Thumbs)});

    std::set<std::string> Expected;
    for (const char* Scene : ShippedScenes) {
        Expected.insert(std::string(Scene) + ".png");
    }
    EXPECT_EQ(FilesIn(Renders), Expected);
    EXPECT_EQ(FilesIn(Thumbs), Expected);
    for (const std::string& Name : Expected) {
        const FPicture Render = ReadPicture(Renders / Name, 480, 270);
        EXPECT_EQ(Render.Translucent, 0u) << Name;
        EXPECT_GT(Render.MeanLevel, 1.0) << Name << " is black";
        const FPicture Thumb = ReadPicture(Thumbs / Name, 320, 180);
        EXPECT_EQ(Thumb.Translucent, 0u) << Name;
        EXPECT_GT(Thumb.MeanLevel, 1.0) << Name << " is black";
    }
}

// Two variants of two filtered scenes: an empty one (the presets alone) and one that turns the
// smoke on and overrides a formula. The captured alpha is kept, the smoke shows, and the formulas
// stored before the dump are still the stored ones after it.
TEST(EndToEnd, VariantsDumpKeepsAlphaShowsSmokeAndLeavesStoredFormulas)
{
    WriteSettings(320, 180,
                  "\"SceneFunctions\": {\"Formas Basicas\": {\"p:Explode\": \"0.25\"}, "
                  "\"Orvane Columnas\": {\"p:Tilt\": \"sin(t) * 0.1\"}}");
    const std::string Before = StoredFormulas();
    ASSERT_NE(Before.find("sin(t) * 0.1"), std::string::npos) << Before;
    const fs::path Renders = QivTest::MakeTempDir("variants") / "out";
    // The smoke eases in over a few seconds of frames: wait long enough for it to be thick.
    RunToExit({"QivDumpRenders=" + Quoted(Renders), "-QivExitAfterDump", "QivDumpWait=150", "-QivDumpAlpha",
               "QivDumpFilter=formas|COLUMNAS", "QivDumpVariants=\"|Smoke=1;SmokeAmount=1;fx:p:Explode=0.6;fx:p:Tilt=0\""});

    EXPECT_EQ(FilesIn(Renders), (std::set<std::string>{"001 Formas Basicas__v00.png", "001 Formas Basicas__v01.png",
                                                       "003 Orvane Columnas__v00.png", "003 Orvane Columnas__v01.png"}));
    const FPicture Plain = ReadPicture(Renders / "001 Formas Basicas__v00.png", 320, 180);
    const FPicture Smoke = ReadPicture(Renders / "001 Formas Basicas__v01.png", 320, 180);
    // The cube stands on a transparent background.
    EXPECT_GT(Plain.Transparent, Plain.Image.Pixels.size() / 4 / 4);   // a quarter of the pixels
    // Smoke puffs cover much of it and light it up.
    EXPECT_LT(Smoke.Transparent, Plain.Transparent / 2);
    EXPECT_GT(Smoke.MeanLevel, Plain.MeanLevel + 2.0);
    EXPECT_EQ(StoredFormulas(), Before);
}

// A filter that names no scene ends the dump at once: no folder, the status line, and the exit.
TEST(EndToEnd, DumpFilterMatchingNoSceneEndsAtOnceAndExits)
{
    WriteSettings(320, 180);
    const fs::path Renders = QivTest::MakeTempDir("nothing") / "out";
    std::string Output;
    RunToExit({"QivDumpRenders=" + Quoted(Renders), "-QivExitAfterDump", "QivDumpFilter=ninguna|otra"}, &Output);
    EXPECT_NE(Output.find("Renders guardados en " + Renders.string()), std::string::npos) << Output;
    EXPECT_FALSE(fs::exists(Renders));
}
