// Tagged pool with per-tag accounting, fault injection, poison on free and IRQL rules.
#include <cstdlib>
#include <set>

#include "internal.h"

namespace kmodel::detail {
namespace {

// Models kernel pool allocation on the host heap. Each ExAllocatePoolWithTag block is malloc'd at
// exactly its size and recorded in one process-wide Pool, keyed by address, with its size, tag,
// type and the IRQL it was allocated at. Frees look the block up, check IRQL, tag and any active
// DPC or timer inside it, then poison and release the bytes, so unknown addresses are reported.
// The block map and per-tag counters feed PoolUsage, OutstandingBlocks and the leak report.
// FailNthAllocation and FailTag make chosen allocations return null until ClearPoolFaults or
// ForgetPool resets them, and lookaside lists pass straight through to pool calls.
struct Block {
    size_t size;
    ULONG tag;
    POOL_TYPE type;
    KIRQL irql;
};

// Counts every allocation attempt for a tag, including those fault injection turned into null;
// frees never decrement it.
struct TagCount {
    size_t totalAllocations = 0;
};

struct Pool {
    std::mutex lock;
    std::map<const char*, Block> blocks;  // ordered, so an address can be found in its block
    std::map<ULONG, TagCount> tags;
    unsigned failCountdown = 0;  // 0: off
    // Tags whose every allocation returns null while present; the countdown is checked first, so a
    // call with a failed tag still uses up one countdown step.
    std::set<ULONG> failedTags;
};

// Function-local static, so the pool is built on first use and every function shares this one
// instance under its mutex.
Pool& ThePool()
{
    static Pool pool;
    return pool;
}

// Bit 0 of the type decides: a value with bit 0 set, such as 1, is paged and gets the stricter
// APC_LEVEL limit, while 0 is nonpaged.
bool IsPaged(POOL_TYPE type) { return (static_cast<int>(type) & 1) != 0; }

}  // namespace

// Finds the block containing an address, not only one starting there: upper_bound gives the first
// block beginning after it, and the one before is the candidate. Example: a 16-byte block at
// 0x1000 holds 0x100F but not 0x1010, and a zero-size block still owns its one byte. Each out
// pointer may be null.
bool FindPoolBlock(const void* address, const void** base, size_t* size, POOL_TYPE* type)
{
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    const char* a = static_cast<const char*>(address);
    auto it = pool.blocks.upper_bound(a);
    if (it == pool.blocks.begin()) return false;
    --it;
    if (a >= it->first + (it->second.size ? it->second.size : 1)) return false;
    if (base) *base = it->first;
    if (size) *size = it->second.size;
    if (type) *type = it->second.type;
    return true;
}

// One leak entry per tag that still has blocks, such as tag 'None' 2 blocks 48 bytes; tags whose
// blocks were all freed give none.
std::vector<Leak> PoolOutstanding()
{
    std::vector<Leak> leaks;
    for (const TagUsage& usage : kmodel::PoolUsage())
        leaks.push_back({"pool", "tag '" + usage.name + "' " + std::to_string(usage.blocks) + " blocks " +
                                     std::to_string(usage.bytes) + " bytes"});
    return leaks;
}

void ForgetPool()
{
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    // Blocks still outstanding are released so one test's leak does not spill into the next.
    for (auto& entry : pool.blocks)
        std::free(const_cast<char*>(entry.first));
    pool.blocks.clear();
    pool.tags.clear();
    // Fault injection is reset too, so one test's FailTag or countdown does not carry into the
    // next.
    pool.failCountdown = 0;
    pool.failedTags.clear();
}

void* SystemAllocate(size_t size)
{
    // Zero-filled and at least one byte, so a zero size still yields a distinct pointer; these
    // blocks never enter the pool map, so they stay out of leak reports and go back through
    // SystemFree.
    void* block = std::calloc(1, size ? size : 1);
    if (!block) Fail("out of host memory");
    return block;
}

void SystemFree(void* block) { std::free(block); }

}  // namespace kmodel::detail

using namespace kmodel::detail;
using kmodel::Fail;

namespace kmodel {

// Packs up to four characters low byte first: text[0] lands in bits 0–7 and text[3] in bits 24–31.
// It stops at a terminator, so "ab" leaves the top two bytes zero.
ULONG TagFromText(const char* text)
{
    ULONG tag = 0;
    for (int i = 0; i < 4 && text[i]; ++i)
        tag |= static_cast<ULONG>(static_cast<unsigned char>(text[i])) << (8 * i);
    return tag;
}

// Inverse of TagFromText for display: low byte first, a zero byte shown as \0 and any byte outside
// printable ASCII as ?, so TagFromText("ab") shows as ab\0\0.
std::string TagText(ULONG tag)
{
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const unsigned char c = static_cast<unsigned char>(tag >> (8 * i));
        if (c == 0)
            text += "\\0";
        else if (c < 0x20 || c > 0x7E)
            text += '?';
        else
            text.push_back(static_cast<char>(c));
    }
    return text;
}

// Groups live blocks by tag in a map, so the result is ordered by tag value, holds only tags with
// outstanding blocks, and carries each tag's lifetime allocation count.
std::vector<TagUsage> PoolUsage()
{
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    std::map<ULONG, TagUsage> usage;
    for (const auto& entry : pool.blocks) {
        TagUsage& u = usage[entry.second.tag];
        u.tag = entry.second.tag;
        u.name = TagText(entry.second.tag);
        u.blocks++;
        u.bytes += entry.second.size;
        // Each recorded block's tag got an entry when it was allocated, so this finds an existing
        // count.
        u.totalAllocations = pool.tags[entry.second.tag].totalAllocations;
    }
    std::vector<TagUsage> out;
    for (auto& entry : usage)
        out.push_back(entry.second);
    return out;
}

size_t OutstandingBlocks(ULONG tag)
{
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    size_t n = 0;
    for (const auto& entry : pool.blocks)
        n += entry.second.tag == tag;
    return n;
}

size_t OutstandingBlocks()
{
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    return pool.blocks.size();
}

// Makes the nth pool allocation from now return null and then switches itself off; n = 0 disables
// it. Example: with n = 3 two calls succeed, and the third brings the countdown to zero and fails.
void FailNthAllocation(unsigned n)
{
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    pool.failCountdown = n;
}

void FailTag(ULONG tag, bool fail)
{
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    if (fail)
        pool.failedTags.insert(tag);
    else
        pool.failedTags.erase(tag);
}

void ClearPoolFaults()
{
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    pool.failCountdown = 0;
    pool.failedTags.clear();
}

}  // namespace kmodel

PVOID ExAllocatePoolWithTag(POOL_TYPE poolType, SIZE_T numberOfBytes, ULONG tag)
{
    // Read before any check so the block records the IRQL it was allocated at.
    const KIRQL irql = KeGetCurrentIrql();
    if (IsPaged(poolType))
        RequireIrqlAtMost(APC_LEVEL, "ExAllocatePoolWithTag(paged)");
    else
        RequireIrqlAtMost(DISPATCH_LEVEL, "ExAllocatePoolWithTag");
    if (tag == 0) kmodel::Fail("ExAllocatePoolWithTag with tag 0");
    Pool& pool = ThePool();
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        // Counted before the fault checks, so injected failures still appear in totalAllocations.
        pool.tags[tag].totalAllocations++;
        if (pool.failCountdown && --pool.failCountdown == 0) return nullptr;
        if (pool.failedTags.count(tag)) return nullptr;
    }
    // Exactly the size asked for, so the sanitizer sees overruns; contents are left as they are
    // (the driver's operator new zero-fills), but made recognisable.
    char* block = static_cast<char*>(std::malloc(numberOfBytes ? numberOfBytes : 1));
    // A failed host allocation comes back as an ordinary null pool result, without Fail.
    if (!block) return nullptr;
    std::memset(block, 0xCD, numberOfBytes);
    std::lock_guard<std::mutex> guard(pool.lock);
    pool.blocks[block] = {numberOfBytes, tag, poolType, irql};
    return block;
}

PVOID ExAllocatePool(POOL_TYPE poolType, SIZE_T numberOfBytes)
{
    return ExAllocatePoolWithTag(poolType, numberOfBytes, kmodel::TagFromText("None"));
}

// Shared by both free entry points; expectedTag is null for ExFreePool, which skips the tag
// comparison. The record is copied under the lock, the lock is dropped for the IRQL, tag and DPC
// checks, and it is taken again to erase.
static void FreeBlock(PVOID block, const ULONG* expectedTag)
{
    if (!block) {
        kmodel::Fail("ExFreePool(NULL)");
        return;
    }
    RequireIrqlAtMost(DISPATCH_LEVEL, "ExFreePool");
    Pool& pool = ThePool();
    Block info;
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        auto it = pool.blocks.find(static_cast<const char*>(block));
        if (it == pool.blocks.end()) {
            kmodel::Fail("ExFreePool(%p): not an allocated pool block (freed twice?)", block);
            return;
        }
        info = it->second;
    }
    // The paged limit can only be checked after the lookup, because the type is known only from
    // the record.
    if (IsPaged(info.type)) RequireIrqlAtMost(APC_LEVEL, "ExFreePool(paged)");
    if (expectedTag && *expectedTag != info.tag)
        kmodel::Fail("ExFreePoolWithTag(%p, '%s'): the block has tag '%s'", block,
                     kmodel::TagText(*expectedTag).c_str(), kmodel::TagText(info.tag).c_str());
    std::string active;
    // Looks for an active DPC or timer inside the block's bytes and puts a description of it into
    // active for the message.
    if (DpcOrTimerActiveIn(block, info.size, &active))
        kmodel::Fail("ExFreePool(%p, tag '%s'): the block holds %s", block, kmodel::TagText(info.tag).c_str(),
                     active.c_str());
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        pool.blocks.erase(static_cast<const char*>(block));
    }
    // Poisoned after removal and before free, so reads through a stale pointer meet
    // kFreedPoolPoison instead of the old contents.
    std::memset(block, kmodel::kFreedPoolPoison, info.size);
    std::free(block);
}

VOID ExFreePool(PVOID block) { FreeBlock(block, nullptr); }

VOID ExFreePoolWithTag(PVOID block, ULONG tag) { FreeBlock(block, &tag); }

// The list caches nothing; it only records the type, tag and size used by later pool calls. From
// flags only POOL_NX_ALLOCATION is kept, ORed onto NonPagedPool; Depth is stored as given and
// MaximumDepth is fixed at 256.
VOID ExInitializeNPagedLookasideList(PNPAGED_LOOKASIDE_LIST lookaside, PALLOCATE_FUNCTION allocate, PFREE_FUNCTION free,
                                     ULONG flags, SIZE_T size, ULONG tag, USHORT depth)
{
    RequireIrqlAtMost(DISPATCH_LEVEL, "ExInitializeNPagedLookasideList");
    std::memset(static_cast<void*>(lookaside), 0, sizeof(*lookaside));
    lookaside->Type = static_cast<POOL_TYPE>(NonPagedPool | (flags & POOL_NX_ALLOCATION));
    lookaside->Tag = tag;
    lookaside->Size = static_cast<ULONG>(size);
    lookaside->Depth = depth;
    lookaside->MaximumDepth = 256;
    lookaside->Allocate = allocate;
    lookaside->Free = free;
    // Marks the list as initialised: Reserved[0] points back at the list itself.
    lookaside->Reserved[0] = reinterpret_cast<ULONG_PTR>(lookaside);
}

// Checks the self-pointer set at initialisation; a list never initialised, already deleted, or
// copied to another address fails it.
static void RequireLookaside(PNPAGED_LOOKASIDE_LIST lookaside, const char* what)
{
    if (lookaside->Reserved[0] != reinterpret_cast<ULONG_PTR>(lookaside))
        kmodel::Fail("%s on a lookaside list that is not initialised", what);
}

VOID ExDeleteNPagedLookasideList(PNPAGED_LOOKASIDE_LIST lookaside)
{
    RequireLookaside(lookaside, "ExDeleteNPagedLookasideList");
    // Clearing the marker makes any later use of this list fail RequireLookaside.
    lookaside->Reserved[0] = 0;
}

PVOID ExAllocateFromNPagedLookasideList(PNPAGED_LOOKASIDE_LIST lookaside)
{
    RequireIrqlAtMost(DISPATCH_LEVEL, "ExAllocateFromNPagedLookasideList");
    RequireLookaside(lookaside, "ExAllocateFromNPagedLookasideList");
    // Each allocation counts both as a total and as a miss, since the list never holds entries.
    InterlockedIncrement(reinterpret_cast<LONG volatile*>(&lookaside->TotalAllocates));
    InterlockedIncrement(reinterpret_cast<LONG volatile*>(&lookaside->AllocateMisses));
    // A custom allocate routine gets the list's type, size and tag; otherwise
    // ExAllocatePoolWithTag serves the block, with its IRQL rules and fault injection.
    if (lookaside->Allocate) return lookaside->Allocate(lookaside->Type, lookaside->Size, lookaside->Tag);
    return ExAllocatePoolWithTag(lookaside->Type, lookaside->Size, lookaside->Tag);
}

VOID ExFreeToNPagedLookasideList(PNPAGED_LOOKASIDE_LIST lookaside, PVOID entry)
{
    RequireIrqlAtMost(DISPATCH_LEVEL, "ExFreeToNPagedLookasideList");
    RequireLookaside(lookaside, "ExFreeToNPagedLookasideList");
    InterlockedIncrement(reinterpret_cast<LONG volatile*>(&lookaside->TotalFrees));
    InterlockedIncrement(reinterpret_cast<LONG volatile*>(&lookaside->FreeMisses));
    // Entries go to the custom free routine if there is one, else to ExFreePool, which checks the
    // block without comparing its tag.
    if (lookaside->Free)
        lookaside->Free(entry);
    else
        ExFreePool(entry);
}
