// Mappings of shared objects that no other process can turn into a crash: when a peer shrinks
// an object under a mapping, the first access to a page past its new end raises SIGBUS. The
// handler here puts a private zero page in the hole, marks the mapping damaged and lets the
// access go on; the owner sees the mark and refuses or reopens the object. A fault outside
// every guarded mapping goes on to the handler that was there before, or kills as usual.
#include "Engine/Ipc/IpcInternal.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <mutex>

#include <sys/mman.h>
#include <unistd.h>

namespace Engine::Ipc::Detail {

namespace {

struct FGuardSlot {
    std::atomic<bool> bTaken{false};
    std::atomic<uintptr_t> Begin{0};   // 0: free (written last when taken, first when given back)
    std::atomic<uintptr_t> End{0};
    std::atomic<bool> bDamaged{false};
};

// Enough for every handle a process keeps open at once; a mapping beyond it is still used,
// unguarded (as before there was a guard).
constexpr size_t MaxGuarded = 4096;
std::array<FGuardSlot, MaxGuarded> GSlots;
struct sigaction GPrevious {};
std::once_flag GInstalled;
uintptr_t GPageSize = 4096;   // read before the handler is installed

bool PatchHole(uintptr_t Address)
{
    for (FGuardSlot& Slot : GSlots) {
        const uintptr_t Begin = Slot.Begin.load(std::memory_order_acquire);
        if (Begin == 0 || Address < Begin || Address >= Slot.End.load(std::memory_order_relaxed)) {
            continue;
        }
        const uintptr_t Page = Address & ~(GPageSize - 1);
        void* Patched = mmap(reinterpret_cast<void*>(Page), size_t(GPageSize), PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (Patched == MAP_FAILED) {
            return false;
        }
        Slot.bDamaged.store(true, std::memory_order_release);
        return true;
    }
    return false;
}

void OnSigBus(int Signal, siginfo_t* Info, void* Context)
{
    if (Info && Info->si_code == BUS_ADRERR && PatchHole(reinterpret_cast<uintptr_t>(Info->si_addr))) {
        return;   // the access runs again, on the zero page
    }
    if (GPrevious.sa_flags & SA_SIGINFO) {
        if (GPrevious.sa_sigaction) {
            GPrevious.sa_sigaction(Signal, Info, Context);
            return;
        }
    } else if (GPrevious.sa_handler != SIG_DFL && GPrevious.sa_handler != SIG_IGN) {
        GPrevious.sa_handler(Signal);
        return;
    }
    // Not ours: the fault happens again on return and ends the process as it would have.
    signal(SIGBUS, SIG_DFL);
}

void Install()
{
    if (const long Page = sysconf(_SC_PAGESIZE); Page > 0) {
        GPageSize = uintptr_t(Page);
    }
    struct sigaction Action {};
    Action.sa_sigaction = &OnSigBus;
    Action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&Action.sa_mask);
    sigaction(SIGBUS, &Action, &GPrevious);
}

} // namespace

int GuardMapping(const void* Begin, size_t Bytes)
{
    std::call_once(GInstalled, Install);
    for (size_t I = 0; I < GSlots.size(); ++I) {
        FGuardSlot& Slot = GSlots[I];
        bool bFree = false;
        if (Slot.bTaken.compare_exchange_strong(bFree, true, std::memory_order_acq_rel)) {
            Slot.bDamaged.store(false, std::memory_order_relaxed);
            Slot.End.store(reinterpret_cast<uintptr_t>(Begin) + Bytes, std::memory_order_relaxed);
            Slot.Begin.store(reinterpret_cast<uintptr_t>(Begin), std::memory_order_release);
            return int(I);
        }
    }
    return -1;
}

void ReleaseGuard(int Guard)
{
    if (Guard < 0 || size_t(Guard) >= GSlots.size()) {
        return;
    }
    FGuardSlot& Slot = GSlots[size_t(Guard)];
    Slot.Begin.store(0, std::memory_order_release);
    Slot.End.store(0, std::memory_order_relaxed);
    Slot.bTaken.store(false, std::memory_order_release);
}

bool WasDamaged(int Guard)
{
    return Guard >= 0 && size_t(Guard) < GSlots.size() && GSlots[size_t(Guard)].bDamaged.load(std::memory_order_acquire);
}

} // namespace Engine::Ipc::Detail
