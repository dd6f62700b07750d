/*
 * Checks how motion operation lists in scene JSON become FMotionOp records. The fixture builds a
 * scene definition in memory, adds controls to it, and passes small JSON lists through
 * ReadMotionOps. Control names in the JSON resolve to positions in Def.Controls, so a test adds
 * its controls before it reads any entry. The last test takes the longer path through
 * LoadSceneFile, to check the operations of groups and elements in a whole file.
 */
#include "Scene/QivSceneFile.h"

#include "Support/Sandbox.h"

#include "Engine/Core/Files.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A definition with a few controls, and a reader of one operation list against it.
class MotionOpsTest : public testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so control indexes start again at 0 every
    // time. Within one test the controls pile up, and earlier indexes stay valid because controls
    // are only appended.
    FSceneDefinition Def;

    // Returns the position of the new control, the same number that ControlIndex, SecondControl
    // and ThirdControl hold once a name has been resolved.
    int32_t AddControl(const std::string& Id, std::vector<std::string> Options = {},
                       EControlType Type = EControlType::Choice)
    {
        FSceneControl Control;
        Control.Id = Id;
        Control.Type = uint8_t(Type);
        Control.Options = std::move(Options);
        Def.Controls.push_back(Control);
        return int32_t(Def.Controls.size() - 1);
    }

    // Wraps the list as the single member Key of an object, since ReadMotionOps looks the list up
    // by key. A parse error is reported with its message but does not stop the test.
    std::vector<FMotionOp> Read(const std::string& List, const std::string& Key = "mods")
    {
        FJsonObject Object;
        std::string Error;
        EXPECT_TRUE(Engine::Json::ParseObject("{\"" + Key + "\": " + List + "}", Object, Error)) << Error;
        std::vector<FMotionOp> Ops;
        ReadMotionOps(Def, Object, Key, Ops);
        return Ops;
    }

    // An entry that was dropped gives a default operation here, so the caller's checks fail
    // normally instead of indexing an empty vector.
    FMotionOp ReadOne(const std::string& Entry)
    {
        const std::vector<FMotionOp> Ops = Read("[" + Entry + "]");
        EXPECT_EQ(Ops.size(), 1u) << Entry;
        return Ops.empty() ? FMotionOp{} : Ops[0];
    }
};

TEST_F(MotionOpsTest, EntriesNeedAnObjectAndAKnownControl)
{
    // This control takes index 0, so the match on "ZOOM" must give 1 and cannot pass by a zero
    // default.
    AddControl("abc");
    const int32_t Second = AddControl("Zoom");
    // Five entries are dropped: a number, one without "c", an unknown name, an empty name and a
    // name of the wrong type. Only "ZOOM" stays, because control names match without regard to
    // case.
    const std::vector<FMotionOp> Ops =
        Read(R"([5, {"k": "move"}, {"c": "nope"}, {"c": ""}, {"c": 3}, {"c": "ZOOM", "k": "scale", "d": [1, 2, 3]}])");
    ASSERT_EQ(Ops.size(), 1u);
    EXPECT_EQ(Ops[0].ControlIndex, Second);
    EXPECT_EQ(Ops[0].Kind, uint8_t(EMotionKind::Scale));
    EXPECT_EQ(Ops[0].Dir, FVector(1, 2, 3));

    // The same kind of entry yields nothing when the definition holds no controls at all.
    FSceneDefinition Empty;
    FJsonObject Object;
    std::string Error;
    ASSERT_TRUE(Engine::Json::ParseObject(R"({"mods": [{"c": "abc"}]})", Object, Error));
    std::vector<FMotionOp> None;
    ReadMotionOps(Empty, Object, "mods", None);
    EXPECT_TRUE(None.empty());
}

TEST_F(MotionOpsTest, KindAndComparisonWords)
{
    AddControl("c", {"A", "B", "C"});
    struct FCase { const char* Entry; uint8_t Kind; uint8_t Compare; float Value; };
    // Kinds and comparisons are written as plain numbers to pin the stored values. A string "v"
    // becomes the index of the option, ignoring case: "B" and "b" give 1, and "Z", which is no
    // option, gives -1. Booleans read as 1 or 0, and the unknown comparison "lt" falls back to 0.
    const FCase Cases[] = {
        {R"({"c": "c", "k": "SPIN"})", 4, 0, 0.f},
        {R"({"c": "c", "k": "spinning", "v": 2})", 0, 0, 2.f},   // unknown word: kind 0 reads "v"
        {R"({"c": "c", "k": "Line", "op": "NE"})", 11, 1, 0.f},
        {R"({"c": "c", "k": "tex", "op": "gte", "v": true})", 8, 2, 1.f},
        {R"({"c": "c", "k": "scale", "op": "lte", "v": false})", 3, 3, 0.f},
        {R"({"c": "c", "op": "lt", "v": "B"})", 0, 0, 1.f},
        {R"({"c": "c", "v": "Z"})", 0, 0, -1.f},
        {R"({"c": "c", "v": "b"})", 0, 0, 1.f},
    };
    for (const FCase& Case : Cases) {
        const FMotionOp Op = ReadOne(Case.Entry);
        EXPECT_EQ(Op.Kind, Case.Kind) << Case.Entry;
        EXPECT_EQ(Op.Compare, Case.Compare) << Case.Entry;
        EXPECT_EQ(Op.Value, Case.Value) << Case.Entry;
    }
}

TEST_F(MotionOpsTest, InListSetsOneBitPerNamedOption)
{
    AddControl("c", {"A", "B", "C"});
    // "A" is option 0 and "c" is option 2, so the bits are 1 + 4 = 5. The unknown name and the
    // number add no bit, and Value stays 0 because the list goes to OptionBits.
    const FMotionOp Op = ReadOne(R"({"c": "c", "op": "in", "v": ["A", "c", "missing", 7]})");
    EXPECT_EQ(Op.Compare, uint8_t(EMotionCompare::In));
    EXPECT_EQ(Op.OptionBits, 5u);
    EXPECT_EQ(Op.Value, 0.f);

    std::vector<std::string> Many;
    for (int Index = 0; Index < 70; ++Index)
        Many.push_back("o" + std::to_string(Index));
    AddControl("many", Many);
    // A list in "v" fills the bits even without "op". "o63" sets the top bit and "o0" the lowest.
    const FMotionOp High = ReadOne(R"({"c": "many", "v": ["o63", "o64", "o0"]})");
    EXPECT_EQ(High.OptionBits, (uint64_t(1) << 63) | 1u);   // indexes above 63 are skipped
}

TEST_F(MotionOpsTest, OptionModesOfChaseAimAndOsc)
{
    // Each option owns one hex digit, the first option the lowest. Read from the right, 0x34210
    // gives Off 0, Chase 1, Random 2, Breathe 4 and Full 3.
    EXPECT_EQ(ChaseOptionModes({"Off", "Chase L-R", "Random", "Breathe", "Full"}), 0x34210u);
    EXPECT_EQ(AimOptionModes({"Static", "Circle sync"}), 0x30u);
    // From the right: Sweep 1, Tilt 2, Fan 7, JUNTOS 8, noise 6, chase 5, ola 4. The unknown "x"
    // also gets 4.
    EXPECT_EQ(AimOptionModes({"Sweep", "Tilt", "Fan", "JUNTOS", "noise", "chase", "ola", "x"}), 0x44568721u);
    EXPECT_EQ(OscOptionModes({"Fixed", "Desfasado", "Together"}), 0x120u);

    // Sixteen digits of four bits fill the 64-bit result.
    std::vector<std::string> Seventeen(17, "Chase");
    EXPECT_EQ(ChaseOptionModes(Seventeen), 0x1111111111111111u);   // the 17th gets no field

    AddControl("chase", {"Off", "Chase L-R", "Random", "Breathe", "Full"});
    AddControl("none");
    // A Bool control ignores its option words: aim gives 0 for off and 4 for on, where the words
    // Circle and Chase would have given 0x53.
    AddControl("aimbool", {"Circle", "Chase"}, EControlType::Bool);
    AddControl("oscbool", {"delay", "wave"}, EControlType::Bool);
    EXPECT_EQ(ReadOne(R"({"c": "chase", "k": "chase"})").OptionBits, 0x34210u);
    EXPECT_EQ(ReadOne(R"({"c": "none", "k": "chase"})").OptionBits, 1u);
    EXPECT_EQ(ReadOne(R"({"c": "aimbool", "k": "aim"})").OptionBits, 0x40u);
    EXPECT_EQ(ReadOne(R"({"c": "oscbool", "k": "osc"})").OptionBits, 0x10u);
}

TEST_F(MotionOpsTest, ChaseKeysAndOptionValues)
{
    const int32_t Clock = AddControl("clock");
    const int32_t Gate = AddControl("gate");
    AddControl("c", {"a", "b"});

    // For a chase, Dir does not come from "d". It holds "n", "w" and the index of the control
    // named by "s", here the defaults 1, 0.35 and -1 for no control.
    const FMotionOp Plain = ReadOne(R"({"c": "c", "k": "chase", "d": [9, 9, 9]})");
    EXPECT_EQ(Plain.Value, 0.f);
    EXPECT_NEAR(Plain.Dir.X, 1.0, 1e-9);
    EXPECT_NEAR(Plain.Dir.Y, 0.35, 1e-6);
    EXPECT_EQ(Plain.Dir.Z, -1.0);
    EXPECT_EQ(Plain.ThirdControl, -1);
    EXPECT_TRUE(Plain.Values.empty());   // no "opts"

    // Values follow the option order of the control, not the order in the JSON. The array for "a"
    // is too short and leaves the defaults, while "random" becomes mode 2 in W.
    const FMotionOp Op = ReadOne(R"({"c": "c", "k": "chase", "opts": {"b": [1, 2, 3, "random"], "a": [5, 6]}})");
    ASSERT_EQ(Op.Values.size(), 2u);
    EXPECT_EQ(Op.Values[0].X, 0.f);
    EXPECT_EQ(Op.Values[0].Y, 1.f);
    EXPECT_FLOAT_EQ(Op.Values[0].Z, 0.35f);
    EXPECT_EQ(Op.Values[0].W, 3.f);
    EXPECT_EQ(Op.Values[1], (FMotionValue{1.f, 2.f, 3.f, 2.f}));

    const FMotionOp Keyed = ReadOne(
        R"({"c": "c", "k": "chase", "i": 4, "n": 8, "w": 2, "s": "CLOCK", "g": "gate", "opts": {"A": [1, 1, 1, "Sine"], "b": [1, 1, 1, "strobe"]}})");
    EXPECT_EQ(Keyed.Value, 4.f);
    EXPECT_EQ(Keyed.Dir, FVector(8, 2, Clock));
    EXPECT_EQ(Keyed.ThirdControl, Gate);
    EXPECT_EQ(Keyed.Values[0].W, 4.f);
    EXPECT_EQ(Keyed.Values[1].W, 3.f);   // mode words must match whole
}

TEST_F(MotionOpsTest, AimOscRingDoorAndLineKeys)
{
    const int32_t Clock = AddControl("clock");
    const int32_t Amount = AddControl("amount");
    AddControl("c", {"off", "Delay"});

    // Only the first two numbers of "amp" are kept, since Dir.Z carries the phase.
    const FMotionOp Aim = ReadOne(R"({"c": "c", "k": "aim", "p": [1, 2, 3], "amp": [10, 20, 0], "phase": 0.5, "s": "clock", "a": "amount"})");
    EXPECT_EQ(Aim.Aux, FVector(1, 2, 3));
    EXPECT_EQ(Aim.Dir, FVector(10, 20, 0.5));
    EXPECT_EQ(Aim.SecondControl, Clock);
    EXPECT_EQ(Aim.ThirdControl, Amount);
    const FMotionOp AimDefaults = ReadOne(R"({"c": "c", "k": "aim", "a": ""})");
    EXPECT_EQ(AimDefaults.Dir, FVector(40, 30, 0));
    EXPECT_EQ(AimDefaults.SecondControl, -1);
    EXPECT_EQ(AimDefaults.ThirdControl, -1);

    // Two numbers are enough for an osc option and the rest stays 0; the single number of "off"
    // leaves a zero entry.
    const FMotionOp Osc = ReadOne(R"({"c": "c", "k": "osc", "phase": 2, "s": "clock", "opts": {"delay": [3, 4], "off": [1]}})");
    EXPECT_EQ(Osc.Value, 2.f);
    EXPECT_EQ(Osc.SecondControl, Clock);
    EXPECT_EQ(Osc.OptionBits, 0x20u);
    ASSERT_EQ(Osc.Values.size(), 2u);
    EXPECT_EQ(Osc.Values[0], FMotionValue{});
    EXPECT_EQ(Osc.Values[1], (FMotionValue{3.f, 4.f, 0.f, 0.f}));

    // A ring ignores "d" and keeps its angle "a0" in Dir.Z.
    const FMotionOp Ring = ReadOne(R"({"c": "c", "k": "ring", "p": [5, 0, 0], "i": 3, "a0": 45, "d": [1, 1, 1]})");
    EXPECT_EQ(Ring.Aux, FVector(5, 0, 0));
    EXPECT_EQ(Ring.Value, 3.f);
    EXPECT_EQ(Ring.Dir, FVector(0, 0, 45));

    const FMotionOp Door = ReadOne(R"({"c": "c", "k": "door"})");
    EXPECT_EQ(Door.Dir, FVector(700, 160, 90));
    EXPECT_EQ(Door.Aux, FVector(0, 0, 0));
    // A door takes X and Y from "a0" and "a1" and only the third number of "d", so 1 and 2 vanish.
    const FMotionOp OpenDoor = ReadOne(R"({"c": "c", "k": "door", "d": [1, 2, 45], "a0": 300, "a1": 20})");
    EXPECT_EQ(OpenDoor.Dir, FVector(300, 20, 45));

    // A line takes its value from "i", so the 3 in "v" has no effect.
    const FMotionOp Line = ReadOne(R"({"c": "c", "k": "line", "i": 6, "d": [0, 10, 0], "v": 3})");
    EXPECT_EQ(Line.Value, 6.f);
    EXPECT_EQ(Line.Dir, FVector(0, 10, 0));
}

TEST_F(MotionOpsTest, PerOptionVectorsOfMoveRotAndSpin)
{
    AddControl("c", {"Low", "High"});
    AddControl("plain");

    // Move needs three numbers per option, so "low" stays zero. "v" is still read beside "opts"
    // and gives index 1.
    const FMotionOp Move = ReadOne(R"({"c": "c", "k": "move", "opts": {"high": [1, 2, 3], "low": [4, 5]}, "v": "High"})");
    ASSERT_EQ(Move.Values.size(), 2u);
    EXPECT_EQ(Move.Values[0], FMotionValue{});
    EXPECT_EQ(Move.Values[1], (FMotionValue{1.f, 2.f, 3.f, 0.f}));
    EXPECT_EQ(Move.Value, 1.f);

    // Without options on the control there is nothing to index, so rot drops its "opts"; spin
    // below keeps one entry.
    EXPECT_TRUE(ReadOne(R"({"c": "plain", "k": "rot", "opts": {"x": [1, 2, 3]}})").Values.empty());
    EXPECT_TRUE(ReadOne(R"({"c": "c", "k": "rot"})").Values.empty());

    const FMotionOp Spin = ReadOne(R"({"c": "plain", "k": "spin", "opts": {}})");
    EXPECT_EQ(Spin.Values.size(), 1u);   // at least one entry
    EXPECT_TRUE(ReadOne(R"({"c": "plain", "k": "spin"})").Values.empty());
}

TEST(MotionOpsFileTest, GroupListsForceTheirKindsInOrderAndDroppedControlsDropOps)
{
    const std::filesystem::path File = QivTest::MakeTempDir("ops") / "Ops.vyoscene";
    // The file lists "movec", "rotc", "spinc", yet the operations come out as spin, rot, move. The
    // entry for "gone" is dropped, which leaves three.
    ASSERT_TRUE(Engine::Files::WriteText(File, R"({"format": "vyoscene", "controls": [{"type": "range"}, {"id": "c"}],
        "groups": [{"id": 1, "movec": [{"c": "c", "k": "rot"}], "rotc": [{"c": "c", "k": "spin"}, {"c": "gone"}],
                    "spinc": [{"c": "C", "k": "spin"}]}],
        "elements": [{"mods": [{"c": "c", "k": "tex"}, {"k": "move"}]}]})"));
    FSceneDefinition Def;
    CubeScenePreset Preset;
    ASSERT_TRUE(LoadSceneFile(File.string(), Def, Preset));
    ASSERT_EQ(Def.Controls.size(), 1u);   // the control without id is dropped
    const std::vector<FMotionOp>& Ops = Def.Groups.at(1).Ops;
    ASSERT_EQ(Ops.size(), 3u);
    EXPECT_EQ(Ops[0].Kind, uint8_t(EMotionKind::Spin));   // "spinc" as written
    EXPECT_EQ(Ops[1].Kind, uint8_t(EMotionKind::Rot));    // "rotc" whatever "k" says
    EXPECT_EQ(Ops[2].Kind, uint8_t(EMotionKind::Move));   // "movec" likewise
    // Indexes count only the controls that were kept, so "c" is 0 although it stands second in the
    // file.
    for (const FMotionOp& Op : Ops)
        EXPECT_EQ(Op.ControlIndex, 0);
    ASSERT_EQ(Def.Elements[0].Mods.size(), 1u);
    // Element mods keep the kind given by their own "k", unlike the group lists.
    EXPECT_EQ(Def.Elements[0].Mods[0].Kind, uint8_t(EMotionKind::Tex));
}

} // namespace
