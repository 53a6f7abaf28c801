/*
 * Checks the settings helpers against the modelled registry: binary values under the device's
 * Settings key, indexed names, subkeys with a chosen type, and reads and writes at an absolute
 * registry path. It ends with CKernelMutex, which its owner may take again while another thread's
 * TryLock fails.
 */
#include "SettingsStore.h"

#include "AdapterBedTest.h"
#include "KernelMutex.h"

namespace {

using SettingsStoreTest = AdapterBedTest;

TEST_F(SettingsStoreTest, WritesAndReadsBinaryValuesUnderSettings)
{
    UCHAR value[4] = {1, 2, 3, 4};
    // AccessSetting stores the bytes as REG_BINARY under the Settings key.
    ASSERT_EQ(AccessSetting(bed_->Fdo(), SettingsWrite, value, sizeof(value), u"Volume"), STATUS_SUCCESS);
    kmodel::RegistryValue stored;
    ASSERT_TRUE(kmodel::GetRegistryValue(bed_->SettingsPath(), u"Volume", &stored));
    EXPECT_EQ(stored.type, ULONG{REG_BINARY});
    EXPECT_EQ(stored.data, (std::vector<UCHAR>{1, 2, 3, 4}));

    UCHAR back[4] = {};
    ASSERT_EQ(AccessSetting(bed_->Fdo(), SettingsRead, back, sizeof(back), u"Volume"), STATUS_SUCCESS);
    EXPECT_EQ(back[3], 4);
}

TEST_F(SettingsStoreTest, ReadRefusesDataLargerThanTheBufferAndLeavesItUntouched)
{
    UCHAR eight[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    ASSERT_EQ(AccessSetting(bed_->Fdo(), SettingsWrite, eight, sizeof(eight), u"Wide"), STATUS_SUCCESS);
    ULONG four = 0x11223344;
    // Eight stored bytes do not fit a four-byte buffer, so the read fails and four keeps its
    // value.
    EXPECT_EQ(AccessSetting(bed_->Fdo(), SettingsRead, &four, sizeof(four), u"Wide"), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(four, 0x11223344u);
    // A missing value gives STATUS_OBJECT_NAME_NOT_FOUND.
    EXPECT_EQ(AccessSetting(bed_->Fdo(), SettingsRead, &four, sizeof(four), u"Missing"), STATUS_OBJECT_NAME_NOT_FOUND);
}

TEST_F(SettingsStoreTest, IndexedNamesSubkeysAndTypeRules)
{
    ULONG value = 7;
    // The index is appended to the name, so Unit with 3 is stored as Unit3.
    ASSERT_EQ(AccessIndexedSetting(bed_->Fdo(), SettingsWrite, &value, sizeof(value), u"Unit", 3), STATUS_SUCCESS);
    EXPECT_TRUE(kmodel::GetRegistryValue(bed_->SettingsPath(), u"Unit3", nullptr));

    ASSERT_EQ(AccessSettingsKey(bed_->Fdo(), SettingsWrite, u"Mixer", u"Gain", REG_DWORD, &value, sizeof(value)),
              STATUS_SUCCESS);
    kmodel::RegistryValue stored;
    ASSERT_TRUE(kmodel::GetRegistryValue(bed_->SettingsPath() + u"\\Mixer", u"Gain", &stored));
    EXPECT_EQ(stored.type, ULONG{REG_DWORD});

    // REG_EXPAND_SZ is refused, and no Expand value appears under Settings.
    EXPECT_EQ(AccessSettingsKey(bed_->Fdo(), SettingsWrite, nullptr, u"Expand", REG_EXPAND_SZ, &value, sizeof(value)),
              STATUS_UNSUCCESSFUL);
    EXPECT_FALSE(kmodel::GetRegistryValue(bed_->SettingsPath(), u"Expand", nullptr));
}

TEST_F(SettingsStoreTest, RegistryPathWritesStringsWithTerminatorAndOthersExactly)
{
    const std::u16string path = u"\\Registry\\Machine\\SOFTWARE\\QyxTest";
    WCHAR text[3] = {u'a', u'b', u'c'};  // no terminator in the caller's buffer
    ASSERT_EQ(AccessRegistryPath(path.c_str(), u"Name", sizeof(text), text, SettingsWrite, REG_SZ), STATUS_SUCCESS);
    kmodel::RegistryValue stored;
    ASSERT_TRUE(kmodel::GetRegistryValue(path, u"Name", &stored));
    // Three characters take six bytes; a two-byte terminator is added, so eight bytes are stored
    // and the terminator starts at byte 6.
    EXPECT_EQ(stored.data.size(), sizeof(text) + 2);
    EXPECT_EQ(stored.data[6], 0);

    ULONG number = 5;
    ASSERT_EQ(AccessRegistryPath(path.c_str(), u"Number", sizeof(number), &number, SettingsWrite, REG_DWORD),
              STATUS_SUCCESS);
    ASSERT_TRUE(kmodel::GetRegistryValue(path, u"Number", &stored));
    // Types other than strings are stored at exactly the size given.
    EXPECT_EQ(stored.data.size(), sizeof(number));

    ULONG back = 0;
    EXPECT_EQ(AccessRegistryPath(path.c_str(), u"Number", sizeof(back), &back, SettingsRead, REG_DWORD),
              STATUS_SUCCESS);
    EXPECT_EQ(back, 5u);
    // No value name: only the key is created.
    EXPECT_EQ(AccessRegistryPath(u"\\Registry\\Machine\\SOFTWARE\\QyxOther", nullptr, 0, nullptr, SettingsRead, 0),
              STATUS_SUCCESS);
    EXPECT_TRUE(kmodel::RegistryKeyExists(u"\\Registry\\Machine\\SOFTWARE\\QyxOther"));
}

using KernelMutexTest = DriverTest;

TEST_F(KernelMutexTest, OwnerMayTakeItAgainAndTryLockSeesOwnership)
{
    auto* mutex = new (NonPagedPoolNx, PoolTag("PcCr")) CKernelMutex;
    EXPECT_TRUE(mutex->Lock());
    EXPECT_TRUE(mutex->TryLock());  // recursive for the owner
    // UnlockAfterTry undoes the TryLock, but the first Lock is still held, so the other thread's
    // TryLock fails.
    EXPECT_TRUE(mutex->UnlockAfterTry());
    // ReservedLock and ReservedUnlock both report FALSE.
    EXPECT_FALSE(mutex->ReservedLock());
    EXPECT_FALSE(mutex->ReservedUnlock());

    bool otherGotIt = true;
    std::thread other([&] { otherGotIt = mutex->TryLock(); });
    other.join();
    EXPECT_FALSE(otherGotIt);
    // Unlock releases the first Lock.
    EXPECT_TRUE(mutex->Unlock());
    delete mutex;
}

}  // namespace
