/*
 * Exercises named shared memory through handles in this process and in forked children: what each
 * open mode finds or creates, when a name disappears, what survives a cut object, and how names
 * become files. Children report progress as single letters and failures as exit codes, and the
 * test waits for a letter before its next step, so the order across processes is fixed. Only the
 * race test drops that order and lets several processes open one name freely. Text put through one
 * handle and read through another shows whether both reach the same object.
 */
#include "Engine/Ipc/SharedMemory.h"

#include "Fakes/ForkedProcess.h"
#include "Fakes/IpcTestNamespace.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include <sys/stat.h>

namespace {

using Engine::Ipc::EOpenMode;
using Engine::Ipc::FIpcError;
using Engine::Ipc::FSharedMemory;
using QivTest::FChannel;
using QivTest::FForkedProcess;

using SharedMemoryTest = QivTest::FIpcNamespaceTest;

// Reads up to the first zero byte, so the mapping must hold one. A fresh zero-filled mapping
// therefore reads as an empty string.
std::string TextAt(const FSharedMemory& M)
{
    return std::string(reinterpret_cast<const char*>(M.Data()));
}

// Copies the text with its terminating zero and checks no bounds, so text plus one byte must fit:
// "from child" takes 11 bytes.
void Put(FSharedMemory& M, const char* Text)
{
    std::strcpy(reinterpret_cast<char*>(M.Data()), Text);
}

TEST_F(SharedMemoryTest, OpenModesBehaveLikeNamedFileMappings)
{
    FSharedMemory A;
    FIpcError Error;
    EXPECT_FALSE(A.Open("modes", 100, EOpenMode::OpenExisting, &Error));
    EXPECT_EQ(Error.Code, ENOENT);
    EXPECT_FALSE(A.Open("modes", 100, EOpenMode::OpenExistingReadOnly));
    EXPECT_FALSE(A.Open("", 100, EOpenMode::CreateOrOpen));
    // Size 0 is refused here because no such object exists yet; for an existing object the opens
    // below pass 0 and take the size it already has.
    EXPECT_FALSE(A.Open("modes", 0, EOpenMode::CreateOrOpen));

    // 5000 is not a multiple of 4096, which keeps the two sizes apart: Size() reports the 5000
    // asked for, while the smallest region that meets both checks is 8192.
    ASSERT_TRUE(A.Open("modes", 5000, EOpenMode::CreateOrOpen));
    EXPECT_TRUE(A.WasCreated());
    EXPECT_EQ(A.Size(), 5000u);
    EXPECT_EQ(A.RegionSize() % 4096, 0u);
    EXPECT_GE(A.RegionSize(), 5000u);
    // Runs to RegionSize(), not Size(), so the tail behind byte 5000 must be zero too.
    for (size_t I = 0; I < A.RegionSize(); ++I) {
        ASSERT_EQ(A.Data()[I], 0) << "fresh mappings are zero-filled, byte " << I;
    }
    Put(A, "first");

    FSharedMemory B;
    ASSERT_TRUE(B.Open("modes", 100, EOpenMode::CreateOrOpen));
    EXPECT_FALSE(B.WasCreated());
    EXPECT_EQ(B.Size(), 5000u) << "an existing mapping keeps its size";
    EXPECT_EQ(TextAt(B), "first");
    Put(B, "second");
    EXPECT_EQ(TextAt(A), "second");

    FSharedMemory R;
    ASSERT_TRUE(R.Open("modes", 0, EOpenMode::OpenExistingReadOnly));
    EXPECT_TRUE(R.IsReadOnly());
    EXPECT_EQ(TextAt(R), "second");

    // With A and R closed, B is the only holder left, so the next open can succeed only through
    // B's hold. Afterwards both B and R have to close before the name may be gone.
    A.Close();
    R.Close();
    R.Close();   // twice is harmless
    ASSERT_TRUE(R.Open("modes", 0, EOpenMode::OpenExisting)) << "B still holds it";
    B.Close();
    R.Close();
    EXPECT_FALSE(A.Open("modes", 0, EOpenMode::OpenExisting)) << "gone with its last holder";
    EXPECT_TRUE(Ns.Entries().empty()) << "and its files with it";
}

TEST_F(SharedMemoryTest, MovedHandleKeepsTheHold)
{
    FSharedMemory A;
    ASSERT_TRUE(A.Open("moved", 64, EOpenMode::CreateOrOpen));
    FSharedMemory B = std::move(A);
    EXPECT_FALSE(A.IsOpen());
    // The moved-from handle no longer owns anything, so closing it must not release the hold that
    // B took over. C could not open the name if it did.
    A.Close();
    FSharedMemory C;
    EXPECT_TRUE(C.Open("moved", 0, EOpenMode::OpenExisting));
}

// CloseAndExit calls Close before the child's function returns, ExitWithoutClose returns with no
// such call, and Killed ends the child while it waits for 'q', so none of its own code runs after
// that.
enum class EChildEnd { CloseAndExit, ExitWithoutClose, Killed };

struct FLifetimeCase {
    EChildEnd End;
    bool bParentHolds;   // the test opened the mapping before the child went away
};

TEST_F(SharedMemoryTest, MappingLivesWhileAnyProcessHoldsIt)
{
    const FLifetimeCase Cases[] = {
        {EChildEnd::CloseAndExit, true},      {EChildEnd::ExitWithoutClose, true},
        {EChildEnd::Killed, true},            {EChildEnd::CloseAndExit, false},
        {EChildEnd::ExitWithoutClose, false}, {EChildEnd::Killed, false},
    };
    for (const FLifetimeCase& C : Cases) {
        SCOPED_TRACE(testing::Message() << "end " << int(C.End) << " parent holds " << C.bParentHolds);
        // The fork comes before Parent is opened, so the child inherits no handle on "life" from
        // this pass and the two holds are independent. C is read from the child's own copy of the
        // test's memory.
        FForkedProcess Child([&](const FChannel& Ch) {
            FSharedMemory M;
            if (!M.Open("life", 4096, EOpenMode::CreateOrOpen)) {
                return 1;
            }
            Put(M, "from child");
            // Sent only after the text is in place, so once the test has seen 'r' it can open the
            // mapping and rely on its content.
            Ch.Send('r');
            Ch.WaitFor('q', 30000);
            if (C.End == EChildEnd::CloseAndExit) {
                M.Close();
            }
            return 0;
        });
        ASSERT_TRUE(Child.WaitFor('r'));
        FSharedMemory Parent;
        if (C.bParentHolds) {
            ASSERT_TRUE(Parent.Open("life", 0, EOpenMode::OpenExisting));
        }
        if (C.End == EChildEnd::Killed) {
            Child.Kill();
        } else {
            Child.Send('q');
            // Waiting for the exit makes sure the child's hold is over before the checks below.
            EXPECT_EQ(Child.Wait(), 0);
        }

        FSharedMemory Again;
        if (C.bParentHolds) {
            ASSERT_TRUE(Again.Open("life", 0, EOpenMode::OpenExisting)) << "still held by the test";
            EXPECT_EQ(TextAt(Again), "from child");
            // Both handles of the test must be closed before the next check, since either one
            // would keep the mapping alive.
            Again.Close();
            Parent.Close();
        }
        EXPECT_FALSE(Again.Open("life", 0, EOpenMode::OpenExisting)) << "no live holder: gone";
        ASSERT_TRUE(Again.Open("life", 4096, EOpenMode::CreateOrOpen));
        EXPECT_TRUE(Again.WasCreated());
        // Leftover memory would read "from child" here.
        EXPECT_EQ(TextAt(Again), "") << "a new mapping starts empty, nothing of the dead one";
    }
}

// A child forked while the parent held a handle shares that handle's open file; the parent's
// later close must not leave the name's open guard taken for as long as the child lives.
TEST_F(SharedMemoryTest, CloseInParentOfALiveForkedChildLeavesTheNameUsable)
{
    FSharedMemory Parent;
    // Opened before the fork on purpose: the child inherits this handle and also opens one of its
    // own, so the object keeps a holder after the parent closes.
    ASSERT_TRUE(Parent.Open("shared", 4096, EOpenMode::CreateOrOpen));
    FForkedProcess Child([](const FChannel& Ch) {
        FSharedMemory Own;
        if (!Own.Open("shared", 0, EOpenMode::OpenExisting)) {
            return 1;
        }
        Ch.Send('r');
        Ch.WaitFor('q', 30000);
        return 0;
    });
    ASSERT_TRUE(Child.WaitFor('r'));
    Parent.Close();   // not the last holder: the child still has its own handle
    // A third process tries the open, so one that blocks shows up as a missing 'o' after 5000 ms
    // and does not hang the test itself.
    FForkedProcess Opener([](const FChannel& Ch) {
        FSharedMemory Again;
        Ch.Send(Again.Open("shared", 0, EOpenMode::OpenExisting) ? 'o' : 'x');
        return 0;
    });
    EXPECT_TRUE(Opener.WaitFor('o', 5000)) << "the open waits on a guard nobody is using";
    Opener.Kill();
    Child.Kill();   // a graceful close would wait on the same guard
}

TEST_F(SharedMemoryTest, RacingOpenersNeverSeeAHalfMadeOrSecondObject)
{
    // Processes open and close one name over and over; the creator marks it (slowly) while
    // it is made. Whoever opens without creating must find the mark, and a process that holds
    // the mapping throughout must see one object the whole time.
    const Engine::Ipc::FOnCreate Mark = [](uint8_t* Data, size_t) {
        // The pause widens the gap between making the object and marking it, giving other openers
        // a chance to arrive in between.
        usleep(50);
        std::memcpy(Data, "made", 5);
    };
    // Exit code 1 means an open failed, 2 that the mark was missing. M is destroyed at the end of
    // each pass, so until Steady holds the object it can vanish and be made again between passes.
    const auto Race = [&Mark](const FChannel&) {
        for (int I = 0; I < 300; ++I) {
            FSharedMemory M;
            if (!M.Open("race", 64, EOpenMode::CreateOrOpen, nullptr, Mark)) {
                return 1;
            }
            if (std::memcmp(M.Data(), "made", 5) != 0) {
                return 2;
            }
            // Byte 8 lies behind the five bytes of the mark, so the two never overwrite each
            // other.
            M.Data()[8] = 1;   // seen by the steady holder only while it is the same object
        }
        return 0;
    };
    FSharedMemory Steady;
    std::vector<std::unique_ptr<FForkedProcess>> Racers;
    for (int I = 0; I < 4; ++I) {
        Racers.push_back(std::make_unique<FForkedProcess>(Race));
        if (I == 1) {
            ASSERT_TRUE(Steady.Open("race", 64, EOpenMode::CreateOrOpen, nullptr, Mark));
            // Racers 0 and 1 may have set the byte already. Racers 2 and 3 start after this reset
            // and write 1 in each pass, so the final check must find 1 if they share Steady's
            // object.
            Steady.Data()[8] = 0;
        }
    }
    for (auto& R : Racers) {
        EXPECT_EQ(R->Wait(), 0);
    }
    EXPECT_EQ(Steady.Data()[8], 1) << "the racers that came later used the held object";
}

TEST_F(SharedMemoryTest, ExistingMappingOfAnotherProcessKeepsItsSize)
{
    FForkedProcess Other([](const FChannel& Ch) {
        FSharedMemory M;
        if (!M.Open("small", 1000, EOpenMode::CreateOrOpen)) {
            return 1;
        }
        Ch.Send('r');
        Ch.WaitFor('q', 30000);
        return 0;
    });
    ASSERT_TRUE(Other.WaitFor('r'));
    FSharedMemory M;
    // Asks for more than the 1000 bytes the other process created; the open succeeds but neither
    // grows nor replaces the object.
    ASSERT_TRUE(M.Open("small", 16384, EOpenMode::CreateOrOpen));
    EXPECT_FALSE(M.WasCreated());
    EXPECT_EQ(M.Size(), 1000u);
    EXPECT_EQ(M.RegionSize(), 4096u);
    M.Data()[4095] = 7;   // the whole last page is usable
    Other.Send('q');
    EXPECT_EQ(Other.Wait(), 0);
}

// Another process cuts the object under an open handle. Nothing may fault: the old mapping
// still reads and writes (zeros where the object ended), the handle says it is no longer
// intact, and opening the name again finds what is left, or makes it again when nothing is.
TEST_F(SharedMemoryTest, ObjectShrunkByAnotherProcessNeverFaults)
{
    // A cut to 0 leaves nothing, so the name is made anew with the full 16384 bytes; the other
    // cuts leave a smaller object that is found as it is. 8191 ends one byte short of a page
    // boundary.
    const struct {
        off_t Size;
        size_t Reopened;   // size found by an open that may create
    } Cases[] = {{0, 16384}, {100, 100}, {8191, 8191}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::Message() << "cut to " << C.Size);
        FSharedMemory A;
        ASSERT_TRUE(A.Open("cut", 16384, EOpenMode::CreateOrOpen));
        std::memset(A.Data(), 0x5A, A.Size());
        EXPECT_TRUE(A.IsIntact());
        ASSERT_TRUE(Ns.ShrinkFromAnotherProcess('m', "cut", C.Size));
        EXPECT_FALSE(A.IsIntact());

        // Straight through the raw mapping, as a copy caught half way would.
        size_t Sum = 0;
        for (size_t I = 0; I < A.RegionSize(); ++I) {
            Sum += A.Data()[I];
        }
        std::memset(A.Data(), 0x33, A.RegionSize());
        // Only bytes in front of the cut may still hold 0x5A (90). For a cut to 100 the sum is at
        // most 9000, and for a cut to 0 every byte must read zero.
        EXPECT_LE(Sum, size_t(C.Size) * 0x5A);
        EXPECT_FALSE(A.IsIntact()) << "stays refused, even where the object grows again";

        FSharedMemory Existing;
        EXPECT_EQ(Existing.Open("cut", 0, EOpenMode::OpenExisting), C.Size > 0) << "an emptied object is none";
        FSharedMemory Again;
        ASSERT_TRUE(Again.Open("cut", 16384, EOpenMode::CreateOrOpen));
        EXPECT_EQ(Again.Size(), C.Reopened);
        // A still has its old mapping open here, yet with a cut to 0 this open must count as a
        // creation.
        EXPECT_EQ(Again.WasCreated(), C.Size == 0);
        EXPECT_TRUE(Again.IsIntact());
    }
}

TEST_F(SharedMemoryTest, NamesAreEscapedKeptApartAndPrivate)
{
    const std::string Long(300, 'n');
    // The names are chosen to collide under careless mapping: "a%2Fb" looks like an escaped "a/b",
    // one pair differs only in case, and the two 301-character names differ only in their last
    // character, which plain shortening would lose.
    const std::string Names[] = {
        "a/b", "a%2Fb", "a_b", "a.b", "a b", "../../x", "/lead", "caf\xc3\xa9", "SpoutSenderNames",
        "spoutsendernames", Long + "1", Long + "2", std::string(255, 'z'),
    };
    // All handles stay open to the end of the test, so a name that led to another's object would
    // find it alive and report WasCreated() as false.
    std::vector<FSharedMemory> Open(std::size(Names));
    for (size_t I = 0; I < std::size(Names); ++I) {
        ASSERT_TRUE(Open[I].Open(Names[I], 64, EOpenMode::CreateOrOpen)) << Names[I];
        EXPECT_TRUE(Open[I].WasCreated()) << Names[I] << " must not meet another name's object";
        // Each object stores its own index, so the second loop can tell which one a name leads to:
        // "a b" must read "4".
        Put(Open[I], std::to_string(I).c_str());
    }
    for (size_t I = 0; I < std::size(Names); ++I) {
        FSharedMemory Again;
        ASSERT_TRUE(Again.Open(Names[I], 0, EOpenMode::OpenExisting)) << Names[I];
        EXPECT_EQ(TextAt(Again), std::to_string(I)) << Names[I];
    }
    const auto Entries = Ns.Entries();
    EXPECT_FALSE(Entries.empty());
    for (const std::string& Entry : Entries) {
        // 255 bytes is the usual Linux limit for one file name, so the 301-character names need a
        // shorter form on disk.
        EXPECT_LE(Entry.size(), 255u) << Entry;
        struct stat St {};
        ASSERT_EQ(stat(("/dev/shm/" + Entry).c_str(), &St), 0) << Entry;
        EXPECT_EQ(St.st_mode & 0777, 0600u) << Entry;
    }
    struct stat St {};
    EXPECT_NE(stat("/dev/x", &St), 0) << "a name cannot walk out of the shared-memory folder";
}

TEST_F(SharedMemoryTest, NamespacesDoNotMeet)
{
    FSharedMemory A;
    ASSERT_TRUE(A.Open("shared", 64, EOpenMode::CreateOrOpen));
    {
        QivTest::FIpcTestNamespace Other;
        FSharedMemory B;
        EXPECT_FALSE(B.Open("shared", 0, EOpenMode::OpenExisting));
    }
    // Makes the fixture's namespace current again after the inner one, before A closes.
    Engine::Ipc::SetNamespace(Ns.Name);
    A.Close();
}

TEST_F(SharedMemoryTest, ProbeSaysSharedMemoryWorks)
{
    FIpcError Error;
    EXPECT_TRUE(Engine::Ipc::IsAvailable(&Error)) << Error.Message;
}

} // namespace
