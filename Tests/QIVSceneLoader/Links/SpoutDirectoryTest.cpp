/*
 * Checks how Spout senders are announced and found through named shared memory, and how pictures
 * pass between render targets and bridge textures. The directory tests change the list through one
 * handle, Sender, and read it back through a fresh one, while ActiveHolder keeps the active-sender
 * object in being. Forked processes play the other Spout program: one-letter messages order the
 * steps, so a lock is known to be held or a mapping to exist before the test goes on. Killing such
 * a process shows what a crashed program leaves behind. Plain tests cover record layout, name
 * conversion and format choice.
 */
#include "SpoutFixture.h"

#include "Fakes/ForkedProcess.h"
#include "Fakes/IpcTestNamespace.h"

#include "Engine/Core/Log.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Engine::Ipc::EOpenMode;
using Engine::Ipc::FSharedMemory;
using QivTest::FChannel;
using QivTest::FForkedProcess;
using FNames = std::vector<std::string>;

// Each test has its own namespace and holds the active-sender object open the way another
// Spout program on the machine would, so its contents can be read between updates.
class SpoutDirectoryTest : public QivTest::FIpcNamespaceTest {
protected:
    void SetUp() override { ASSERT_TRUE(OpenSharedMemory(ActiveHolder, SpoutActiveSenderName, SpoutActiveNameSize, true)); }

    void TearDown() override
    {
        CloseSharedMemory(Sender);
        CloseSharedMemory(ActiveHolder);
        FIpcNamespaceTest::TearDown();
    }

    FNames Listed() const
    {
        // A separate handle reads the shared contents rather than anything kept in Sender, and the
        // false flag keeps a mere look from creating the list.
        FSpoutSharedMemory List;
        OpenSharedMemory(List, SpoutSenderNamesName, SpoutSenderNamesSize, false);
        return ReadSenderNames(List);
    }

    // Reads up to the first NUL, so a cleared object gives an empty string.
    std::string Active() const { return reinterpret_cast<const char*>(ActiveHolder.View()); }

    bool Register(std::string_view Name) { return UpdateSenderDirectory(Sender, Name, true); }
    bool Unregister(std::string_view Name) { return UpdateSenderDirectory(Sender, Name, false); }

    // Stays open between updates. The list lasts only as long as someone holds it, so names would
    // be lost if this were closed after each call.
    FSpoutSharedMemory Sender;        // the sender's own handle on the list
    FSpoutSharedMemory ActiveHolder;
};

// A record published the way a sender does: the mapping named after the sender, held open.
struct FPublishedRecord {
    // bOpen ends up true only if the mapping opened and the record was written, so a test that
    // checks it knows the data is readable. The object must stay in scope for as long as the
    // record is to be found.
    FPublishedRecord(std::string_view Name, uint32_t Width, uint32_t Height, uint32_t Handle = 0x1234)
    {
        bOpen = OpenSharedMemory(Memory, Name, sizeof(FSpoutTextureInfo), true);
        FSpoutTextureInfo Info{Handle, Width, Height, 87, 0, {}, 0};
        FSpoutRecordWrite Write;
        SetSenderInfo(Write, Info);
        bOpen = bOpen && WriteSenderInfo(Memory, Write);
    }
    FSpoutSharedMemory Memory;
    bool bOpen = false;
};

TEST(SpoutRecord, LayoutIsByteForByte)
{
    FSpoutTextureInfo Info{0x11223344, 1920, 1080, 87, 0, {}, 0};
    SetSpoutDescription(Info, "V-YO Rudodidu");
    // Five 4-byte fields take 20 bytes, the description 128 UTF-16 units or 256 bytes, and the
    // last field 4, which makes 280.
    uint8_t Bytes[280];
    std::memcpy(Bytes, &Info, sizeof(Bytes));
    // Numbers are little-endian: 1920 is 0x0780 and appears as 80 07, 1080 is 0x0438 and appears
    // as 38 04. The text starts at byte 20 with two bytes a letter.
    const uint8_t Head[] = {0x44, 0x33, 0x22, 0x11, 0x80, 0x07, 0, 0, 0x38, 0x04, 0, 0, 87, 0, 0, 0, 0, 0, 0, 0, 'V', 0, '-', 0};
    EXPECT_EQ(std::memcmp(Bytes, Head, sizeof(Head)), 0);
    // The 13 letters end at byte 46; everything after them must be zero, with no stray memory
    // shared with other programs.
    for (size_t I = 20 + 2 * 13; I < 280; ++I) {
        EXPECT_EQ(Bytes[I], 0) << "byte " << I;
    }

    // At most 127 units and a NUL; a character beyond the basic plane is never cut in half.
    SetSpoutDescription(Info, std::string(126, 'a') + "\xF0\x9F\x98\x80" + "b");
    // 126 letters leave one unit free, but the next character needs two. The text stops there, and
    // the "b" that would still fit is dropped as well.
    EXPECT_EQ(Info.Description[125], u'a');
    EXPECT_EQ(Info.Description[126], 0);
    SetSpoutDescription(Info, std::string(200, 'x'));
    EXPECT_EQ(Info.Description[126], u'x');
    EXPECT_EQ(Info.Description[127], 0);
}

// The length limit counts converted characters: 300 of them are cut to 255, which with the NUL
// fills a 256-byte list slot. In the last case each invalid byte first becomes its own "?".
TEST(SpoutNames, EightBitFormReplacesEachUtf16UnitAbove127)
{
    struct FCase {
        std::string In;
        std::string Out;
    };
    const FCase Cases[] = {
        {"V-YO Rudodidu", "V-YO Rudodidu"},
        {"C\xC3\xA1mara", "C?mara"},                // one letter, one "?"
        {"\xE6\x97\xA5\xE6\x9C\xAC", "??"},         // two letters of three bytes each
        {"x\xF0\x9F\x98\x80", "x??"},               // a surrogate pair
        {"bad\xFF", "bad?"},                        // not UTF-8
        {std::string("a\0b", 3), "a"},              // ends at a NUL
        {std::string(300, 'n'), std::string(255, 'n')},
        {std::string(300, '\xFF'), std::string(255, '?')},
    };
    for (const FCase& C : Cases) {
        EXPECT_EQ(ToSpoutName(C.In), C.Out) << C.In;
    }
}

TEST_F(SpoutDirectoryTest, RegisteringAndRemovingKeepsListAndActiveSenderValid)
{
    EXPECT_TRUE(EnumerateSpoutSenders().empty()) << "no Spout program running";

    ASSERT_TRUE(Register("Beta"));
    EXPECT_EQ(Listed(), (FNames{"Beta"}));
    EXPECT_EQ(Active(), "Beta");

    ASSERT_TRUE(Register("alpha"));
    ASSERT_TRUE(Register("Gamma"));
    // Capitals have lower byte values than small letters, so "Gamma" (71) comes before "alpha"
    // (97).
    EXPECT_EQ(Listed(), (FNames{"Beta", "Gamma", "alpha"})) << "sorted by byte value";
    EXPECT_EQ(Active(), "Beta") << "a valid active sender is kept";

    ASSERT_TRUE(Unregister("Beta"));
    EXPECT_EQ(Listed(), (FNames{"Gamma", "alpha"}));
    EXPECT_EQ(Active(), "Gamma") << "the first remaining name takes over";

    ASSERT_TRUE(Unregister("alpha"));
    // Removing a sender that is not the active one leaves the choice alone.
    EXPECT_EQ(Active(), "Gamma");
    ASSERT_TRUE(Unregister("Gamma"));
    EXPECT_TRUE(Listed().empty());
    EXPECT_EQ(Active(), "");

    // An active name that no listed sender has is replaced by the next registration.
    std::strcpy(reinterpret_cast<char*>(ActiveHolder.View()), "Vanished");
    ASSERT_TRUE(Register("Delta"));
    EXPECT_EQ(Active(), "Delta");
    ASSERT_TRUE(Unregister("Delta"));

    // The second close checks that closing again does no harm. With no holder left, an open that
    // does not create must fail.
    CloseSharedMemory(Sender);
    CloseSharedMemory(Sender);
    EXPECT_FALSE(OpenSharedMemory(Sender, SpoutSenderNamesName, 0, false)) << "the list ends with its last holder";
}

TEST_F(SpoutDirectoryTest, NamesCompareInTheirListedFormIgnoringCase)
{
    struct FCase {
        std::string First, Second, Remove, Listed;
    };
    // Matching uses the converted, shortened name. In the third case both accented letters become
    // "?", so the two spellings differ only in case. In the last, 300, 300 and 256 letters all
    // shorten to the same 255, so one entry is made and then removed. The spelling registered
    // first is the one listed.
    const FCase Cases[] = {
        {"Cam", "CAM", "cAm", "Cam"},
        {"C\xC3\xA1mara", "C\xC3\xA1mara", "C\xC3\xA1mara", "C?mara"},
        {"C\xC3\xA1mara", "C\xC3\x81MARA", "c\xC3\xA1mara", "C?mara"},
        {std::string(300, 'L'), std::string(300, 'l'), std::string(256, 'L'), std::string(255, 'L')},
    };
    for (const FCase& C : Cases) {
        SCOPED_TRACE(C.Listed);
        ASSERT_TRUE(Register(C.First));
        ASSERT_TRUE(Register(C.Second));
        EXPECT_EQ(Listed(), FNames{C.Listed}) << "registered once";
        EXPECT_EQ(Active(), C.Listed);
        ASSERT_TRUE(Unregister(C.Remove));
        EXPECT_TRUE(Listed().empty()) << "and removed again";
        EXPECT_EQ(Active(), "");
    }
}

TEST_F(SpoutDirectoryTest, LongNamedSenderIsFoundUnderItsListedName)
{
    const std::string Long(300, 'q');
    ASSERT_TRUE(Register(Long));
    // The record is opened under the full 300 letters yet found under 255 as well, so mapping
    // names must be shortened just as listed names are. Otherwise a receiver that picked the name
    // from the list would find no record.
    FPublishedRecord Record(Long, 640, 480);
    ASSERT_TRUE(Record.bOpen);
    EXPECT_EQ(EnumerateSpoutSenders(), FNames{std::string(255, 'q')});
    uint32_t Handle = 0, W = 0, H = 0, F = 0;
    EXPECT_TRUE(ReadSenderInfo(Long, Handle, W, H, F));
    EXPECT_TRUE(ReadSenderInfo(std::string(255, 'q'), Handle, W, H, F)) << "a receiver choosing the listed name";
    EXPECT_EQ(W, 640u);
    ASSERT_TRUE(Unregister(Long));
}

TEST_F(SpoutDirectoryTest, SixtyFourSlotsHoldTheFirstNamesInOrder)
{
    FNames All;
    for (int I = 0; I < 64; ++I) {
        // The padding makes byte order match number order; without it "N10" would sort before "N2"
        // and the list would not equal All.
        const std::string Name = "N" + std::string(I < 10 ? "0" : "") + std::to_string(I);
        All.push_back(Name);
        ASSERT_TRUE(Register(Name));
    }
    EXPECT_EQ(Listed(), All);
    // "A65" sorts ahead of "N00" and takes the first slot, which pushes "N63" out.
    ASSERT_TRUE(Register("A65"));
    FNames Expected = All;
    Expected.insert(Expected.begin(), "A65");
    Expected.pop_back();
    EXPECT_EQ(Listed(), Expected) << "the name sorted last drops out";
    // The result is still true: it says the update went through, not that the name found a slot.
    ASSERT_TRUE(Register("Z66"));
    EXPECT_EQ(Listed(), Expected) << "a 65th name sorted last is not listed";
}

TEST_F(SpoutDirectoryTest, ListCreatedSmallerByAnotherProgramKeepsItsSize)
{
    struct FCase {
        size_t Bytes;
        size_t Slots;
    };
    // A slot is 256 bytes and the view covers whole pages: 1000 bytes give one page of 4096 and so
    // 16 slots, and 8192 bytes give 32.
    for (const FCase C : {FCase{1000, 16}, FCase{4096, 16}, FCase{8192, 32}}) {
        SCOPED_TRACE(C.Bytes);
        // The other program creates the list, then reports how many names it sees.
        FForkedProcess Other([&](const FChannel& Ch) {
            FSharedMemory List;
            if (!List.Open(SpoutSenderNamesName, C.Bytes, EOpenMode::CreateOrOpen)) {
                return 255;
            }
            // Sent only once the list exists. If the test registered first, it would create the
            // list at full size itself.
            Ch.Send('r');
            Ch.WaitFor('c', 30000);
            int Seen = 0;
            // The size check comes first because a full list has no empty slot to stop at: with
            // 4096 bytes, counting ends at 16 before slot 16 is read.
            while (Seen * 256 < int(List.RegionSize()) && List.Data()[Seen * 256] != 0) {
                ++Seen;
            }
            return Seen;
        });
        ASSERT_TRUE(Other.WaitFor('r'));
        FNames Expected;
        for (int I = 0; I < 40; ++I) {
            const std::string Name = "S" + std::string(I < 10 ? "0" : "") + std::to_string(I);
            ASSERT_TRUE(Register(Name));
            // Names arrive in sorted order, so once the slots are full each further one sorts last
            // and is left out.
            if (size_t(I) < C.Slots) {
                Expected.push_back(Name);
            }
        }
        EXPECT_EQ(Sender.ViewSize(), C.Slots * 256);
        EXPECT_EQ(Listed(), Expected);
        Other.Send('c');
        // The child's count comes back as its exit code, which shows that both sides see the same
        // names.
        EXPECT_EQ(Other.Wait(), int(C.Slots));
        for (const std::string& Name : Expected) {
            Unregister(Name);
        }
        // Drops the last hold on this list. If it stayed open, the next child would get the old
        // list with its old size.
        CloseSharedMemory(Sender);
    }
}

// Opens the list like another Spout program and locks it; on 'u' unlocks and reports 'u'.
int ListLockingChild(const FChannel& Ch)
{
    FSpoutSharedMemory List;
    if (!OpenSharedMemory(List, SpoutSenderNamesName, SpoutSenderNamesSize, true) || !LockSharedMemory(List)) {
        return 1;
    }
    // Tells the test that the lock is really held, so a failed update can be put down to it.
    Ch.Send('l');
    if (Ch.WaitFor('u', 30000)) {
        UnlockSharedMemory(List);
        Ch.Send('u');
        Ch.WaitFor('q', 30000);
    }
    return 0;
}

TEST_F(SpoutDirectoryTest, BusyListIsLeftAloneAndADeadHoldersLockIsTakenOver)
{
    ASSERT_TRUE(Register("Before"));
    FForkedProcess Other(ListLockingChild);
    ASSERT_TRUE(Other.WaitFor('l'));

    // The update gives up after a short wait and changes nothing, so a stuck program cannot hold
    // up the caller for long.
    EXPECT_FALSE(Register("During")) << "the lock is not obtained within 67 ms";
    EXPECT_EQ(Listed(), (FNames{"Before"}));

    Other.Kill();   // dies holding the list's mutex
    EXPECT_TRUE(Register("After")) << "an abandoned lock counts as owned";
    // The refused attempt left no entry, so the name has to be registered again.
    EXPECT_TRUE(Register("During"));
    EXPECT_EQ(Listed(), (FNames{"After", "Before", "During"}));
    for (const char* Name : {"After", "Before", "During"}) {
        Unregister(Name);
    }
}

TEST_F(SpoutDirectoryTest, EntriesOfOtherProgramsSurviveARewriteByteForByte)
{
    // 8-bit names of other programs; bytes above 127 sort after the letters.
    const FNames Foreign = {"C\xE1mara", "\xC9tude"};
    ASSERT_TRUE(OpenSharedMemory(Sender, SpoutSenderNamesName, SpoutSenderNamesSize, true));
    for (size_t I = 0; I < Foreign.size(); ++I) {
        // Written straight into the slots, since registering would turn the high bytes into "?".
        // The entries must follow each other without a gap because reading stops at the first
        // empty slot.
        std::memcpy(Sender.View() + I * 256, Foreign[I].c_str(), Foreign[I].size() + 1);
    }
    ASSERT_TRUE(Register("Ours"));
    // Bytes compare as unsigned: "C" is 0x43, "O" is 0x4F and the last name starts with 0xC9.
    // Signed comparison would put that one first.
    EXPECT_EQ(Listed(), (FNames{Foreign[0], "Ours", Foreign[1]}));
    ASSERT_TRUE(Unregister("Ours"));
    EXPECT_EQ(Listed(), Foreign);

    EXPECT_EQ(WriteSenderNames(Sender, {"", "B"}), FNames{"B"}) << "an empty name would hide the rest";
    EXPECT_EQ(Listed(), FNames{"B"});
}

TEST_F(SpoutDirectoryTest, EnumerationListsOnlySendersWhoseRecordOpens)
{
    FForkedProcess Senders([](const FChannel& Ch) {
        FSpoutSharedMemory List;
        FPublishedRecord A("Cam A", 1280, 720);
        FPublishedRecord B("Cam B", 64, 64);
        // Records are published before the names are listed, so nobody reading the list meets a
        // name whose record is still to come.
        if (!A.bOpen || !B.bOpen || !UpdateSenderDirectory(List, "Cam B", true) || !UpdateSenderDirectory(List, "Cam A", true)) {
            return 1;
        }
        Ch.Send('r');
        Ch.WaitFor('q', 30000);
        return 0;
    });
    ASSERT_TRUE(Senders.WaitFor('r'));
    // This also opens Sender, which keeps the list in being after the child is killed.
    ASSERT_TRUE(Register("Listed Only"));   // listed, but no record
    EXPECT_EQ(EnumerateSpoutSenders(), (FNames{"Cam A", "Cam B"}));

    Senders.Kill();
    EXPECT_TRUE(EnumerateSpoutSenders().empty()) << "vanished senders are skipped";
    EXPECT_EQ(Listed(), (FNames{"Cam A", "Cam B", "Listed Only"})) << "but not removed";
    Unregister("Listed Only");
}

TEST_F(SpoutDirectoryTest, RecordReaderTrustsNothing)
{
    // The 7s are markers: a failed read must leave them as they are.
    uint32_t Handle = 7, W = 7, H = 7, F = 7;
    EXPECT_FALSE(ReadSenderInfo("Nobody", Handle, W, H, F));
    EXPECT_EQ(W, 7u) << "outputs untouched on failure";

    FSharedMemory Short;   // a mapping of that name too short for a record
    ASSERT_TRUE(Short.Open("Short", 100, EOpenMode::CreateOrOpen));
    EXPECT_FALSE(ReadSenderInfo("Short", Handle, W, H, F));

    // One side above 16384 is enough to refuse a record, as 16385x10 and 10x16385 show. The
    // accepted size comes last, and the checks after the loop read its values.
    for (const auto& [Width, Height, bOk] : {std::tuple{16385u, 10u, false}, {10u, 16385u, false}, {16384u, 16384u, true}}) {
        FPublishedRecord Record("Sized", Width, Height, 0xBEEF);
        ASSERT_TRUE(Record.bOpen);
        EXPECT_EQ(ReadSenderInfo("Sized", Handle, W, H, F), bOk) << Width << "x" << Height;
    }
    EXPECT_EQ(Handle, 0xBEEFu);
    EXPECT_EQ(W, 16384u);
    EXPECT_EQ(F, 87u);
}

TEST_F(SpoutDirectoryTest, RecordWriteThatMissesItsLockIsRetried)
{
    FForkedProcess Other([](const FChannel& Ch) {
        FSpoutSharedMemory Record;
        if (!OpenSharedMemory(Record, "Snd", sizeof(FSpoutTextureInfo), true) || !LockSharedMemory(Record)) {
            return 1;
        }
        Ch.Send('l');
        Ch.WaitFor('u', 30000);
        UnlockSharedMemory(Record);
        Ch.Send('u');
        Ch.WaitFor('q', 30000);
        return 0;
    });
    ASSERT_TRUE(Other.WaitFor('l'));
    FSpoutSharedMemory Record;
    ASSERT_TRUE(OpenSharedMemory(Record, "Snd", sizeof(FSpoutTextureInfo), true));
    FSpoutRecordWrite Write;
    // True even though the other process holds the lock, because with nothing pending there is
    // nothing to write.
    EXPECT_TRUE(WriteSenderInfo(Record, Write)) << "nothing pending";
    SetSenderInfo(Write, FSpoutTextureInfo{0x42, 1920, 1080, 87, 0, {}, 0});
    EXPECT_FALSE(WriteSenderInfo(Record, Write));
    // The pending flag survives the failure, so a later call can write the same data without
    // SetSenderInfo being called again.
    EXPECT_TRUE(Write.bPending);
    uint32_t Handle = 0, W = 0, H = 0, F = 0;
    // Reading succeeds while the record is locked; a width of 0 shows that the new mapping is
    // still blank.
    ASSERT_TRUE(ReadSenderInfo("Snd", Handle, W, H, F));
    EXPECT_EQ(W, 0u) << "not written yet";

    Other.Send('u');
    // Waits for the child's answer, which it sends after unlocking; a retry before that could miss
    // the lock again.
    ASSERT_TRUE(Other.WaitFor('u'));
    EXPECT_TRUE(WriteSenderInfo(Record, Write)) << "the next frame writes it";
    EXPECT_FALSE(Write.bPending);
    ASSERT_TRUE(ReadSenderInfo("Snd", Handle, W, H, F));
    EXPECT_EQ(Handle, 0x42u);
    EXPECT_EQ(H, 1080u);
    Other.Send('q');
    EXPECT_EQ(Other.Wait(), 0);
    CloseSharedMemory(Record);
    CloseSharedMemory(Record);
}

TEST_F(SpoutDirectoryTest, AccessMutexIsOptionalForReceivers)
{
    Engine::Ipc::FNamedMutex Receiver;
    EXPECT_FALSE(OpenSpoutAccessMutex(Receiver, "Cam", false)) << "the sender made none";
    // Senders without an access mutex must still be received, so a missing one does not block the
    // copy.
    EXPECT_TRUE(LockSpoutAccess(Receiver)) << "no mutex counts as locked";

    Engine::Ipc::FNamedMutex SenderMutex;
    ASSERT_TRUE(OpenSpoutAccessMutex(SenderMutex, "Cam", true));
    ASSERT_TRUE(OpenSpoutAccessMutex(Receiver, "Cam", false));
    FForkedProcess Copying([](const FChannel& Ch) {
        Engine::Ipc::FNamedMutex M;
        if (!OpenSpoutAccessMutex(M, "Cam", false) || !LockSpoutAccess(M)) {
            return 1;
        }
        Ch.Send('l');
        Ch.WaitFor('q', 30000);
        return 0;
    });
    ASSERT_TRUE(Copying.WaitFor('l'));
    EXPECT_FALSE(LockSpoutAccess(Receiver)) << "busy: this frame's copy is skipped";
    Copying.Kill();
    // The killed process never unlocked, yet the next attempt gets the mutex, so a crashed program
    // does not stop reception for good.
    EXPECT_TRUE(LockSpoutAccess(Receiver));
    UnlockSpoutAccess(Receiver);
}

TEST(SpoutBridge, FormatFollowsTheSendersTexture)
{
    using namespace Engine::Ipc;
    struct FCase {
        uint32_t Sender;
        uint32_t Bridge;
        ESpoutPixelFormat Pixel;
        bool bSRGB;
    };
    // Several sender formats share one bridge format: 27, 28 and 29 all give 27. Values without a
    // match of their own, such as 0 and 11, fall back to 90, the same result as 87.
    const FCase Cases[] = {
        {1, 1, ESpoutPixelFormat::RGBA32F, false},  {2, 1, ESpoutPixelFormat::RGBA32F, false},
        {9, 9, ESpoutPixelFormat::RGBA16F, false},  {10, 9, ESpoutPixelFormat::RGBA16F, false},
        {23, 23, ESpoutPixelFormat::RGB10A2, false}, {24, 23, ESpoutPixelFormat::RGB10A2, false},
        {27, 27, ESpoutPixelFormat::RGBA8, true},   {28, 27, ESpoutPixelFormat::RGBA8, true},
        {29, 27, ESpoutPixelFormat::RGBA8, true},   {87, 90, ESpoutPixelFormat::BGRA8, true},
        {0, 90, ESpoutPixelFormat::BGRA8, true},    {11, 90, ESpoutPixelFormat::BGRA8, true},
    };
    for (const FCase& C : Cases) {
        const FSpoutBridgeFormat F = PickBridgeFormat(C.Sender);
        EXPECT_EQ(F.DxgiFormat, C.Bridge) << C.Sender;
        EXPECT_EQ(F.PixelFormat, C.Pixel) << C.Sender;
        EXPECT_EQ(F.bSRGB, C.bSRGB) << C.Sender;
    }
}

// The sender's bridge takes the renderer's reads in fence order and hands each picture over
// once the GPU is done with it, never before; the receiver's uploads a picture to a target.
TEST_F(SpoutDirectoryTest, BridgeTextureCarriesPicturesInFenceOrder)
{
    Engine::FLogCapture Log;
    FSpoutDevice Device;
    EXPECT_TRUE(EnsureSpoutDevice(Device));
    // The second call finds the device ready and succeeds without setting it up again, hence the
    // single log line.
    EXPECT_TRUE(EnsureSpoutDevice(Device));
    EXPECT_EQ(Log.Count("Spout: dispositivo D3D11 listo (misma placa que Unreal)"), 1u);
    EXPECT_EQ(&GetSpoutDevice(), &GetSpoutDevice());

    FSpoutBridgeTexture Bridge;
    EXPECT_FALSE(CreateBridgeTexture(Bridge, 0, 10, 90, ESpoutPixelFormat::BGRA8, true));
    EXPECT_TRUE(Log.Contains("LogVyoSpout: Error: Spout: CreateCommittedResource 0x"));
    EXPECT_FALSE(CreateBridgeTexture(Bridge, 4, 4, 90, ESpoutPixelFormat::RGBA16F, false)) << "4 bytes a pixel, not 8";

    QivTest::FFakeRenderTargets Gpu;
    // Keeps reads outstanding for a while, so the test can see a picture that is queued but not
    // finished.
    Gpu.bReadsLag = true;
    const auto Target = UTextureRenderTarget2D::Create(32, 16);
    ASSERT_TRUE(CreateBridgeTexture(Bridge, 32, 16, 90, ESpoutPixelFormat::BGRA8, true));
    EXPECT_EQ(Bridge.FenceValue, 0u);
    uint64_t Value = 0;
    EXPECT_FALSE(WaitBridgeFence(Bridge, 0, Value)) << "nothing queued";
    for (int Seed = 1; Seed <= 2; ++Seed) {
        // The target is overwritten between passes, so each queued read has to keep the picture as
        // it was when its pass was added. Two passes raise the fence value to 2.
        Gpu.Storage(Target) = QivTest::Pattern(32, 16, Seed);
        ASSERT_TRUE(AddSpoutCopyPass(Target, Bridge));
    }
    EXPECT_EQ(Bridge.FenceValue, 2u);
    // A wait of 0 only polls. It hands over picture 1 and reports fence value 1, which leaves one
    // read in the queue.
    ASSERT_TRUE(WaitBridgeFence(Bridge, 0, Value));
    EXPECT_EQ(Value, 1u);
    EXPECT_FALSE(WaitBridgeFence(Bridge, 0, Value)) << "the GPU is still on the second";
    EXPECT_EQ(Bridge.Reads.size(), 1u);

    // The first picture, uploaded through a receiver's bridge, is the one that was read.
    FSpoutBridgeTexture Received;
    ASSERT_TRUE(CreateBridgeTexture(Received, 32, 16, 87, ESpoutPixelFormat::BGRA8, true));
    // Stands in for the copy out of the sender's texture. The two bridges have the same size and
    // pixel format, so the bytes can be taken over as they are.
    Received.Pixels = Bridge.Pixels;
    const auto Input = UTextureRenderTarget2D::Create(32, 16);
    ASSERT_TRUE(AddSpoutCopyPass(Received, Input));
    // The target itself already holds picture 2, so finding picture 1 here shows that the right
    // read was handed over.
    EXPECT_TRUE(QivTest::SamePixels(Gpu.Storage(Input), QivTest::Pattern(32, 16, 1)));

    // Targets of another size are refused both ways; re-creating starts a new fence.
    const auto Other = UTextureRenderTarget2D::Create(31, 16);
    EXPECT_FALSE(AddSpoutCopyPass(Other, Bridge));
    EXPECT_FALSE(AddSpoutCopyPass(Received, Other));
    // The second read is still outstanding here. Re-creating must drop it, or a 32x16 picture
    // could later be delivered to a 64x16 bridge.
    ASSERT_TRUE(CreateBridgeTexture(Bridge, 64, 16, 90, ESpoutPixelFormat::BGRA8, true));
    EXPECT_EQ(Bridge.FenceValue, 0u);
    EXPECT_TRUE(Bridge.Reads.empty());
    ReleaseBridgeTexture(Bridge);
    // Releasing again must be harmless, and the pixel buffer ends up empty.
    ReleaseBridgeTexture(Bridge);
    EXPECT_TRUE(Bridge.Pixels.empty());
}

} // namespace
