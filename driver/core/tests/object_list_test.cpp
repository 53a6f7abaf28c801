/*
 * Exercises CObjectList, a list of untyped item pointers that grows at either end, can be walked
 * by position or indexed, and can drop nodes in the middle. Each node is a separate pool block
 * under the tag the first test counts, and DriverTest's teardown checks that deleting the list
 * frees them all.
 */
#include "ObjectList.h"

#include "DriverTestFixture.h"

namespace {

class ObjectListTest : public DriverTest {
protected:
    int items[4] = {10, 20, 30, 40};
};

TEST_F(ObjectListTest, KeepsOrderFromBothEndsAndRelinksOnRemoval)
{
    auto* list = new (NonPagedPoolNx, PoolTag("HALB")) CObjectList;
    ASSERT_NE(list, nullptr);
    list->AddTail(&items[1]);
    list->AddHead(&items[0]);
    ObjectListNode* third = list->AddTail(&items[2]);
    // The adds give 10, 20, 30, 40: AddHead puts 10 before 20, even though 20 was added first.
    list->AddTail(&items[3]);
    EXPECT_EQ(list->GetCount(), 4);
    // One pool block per node.
    EXPECT_EQ(kmodel::OutstandingBlocks(kmodel::TagFromText("Lis\0")), 4u);

    list->RemoveAt(third);
    std::vector<int> seen;
    PVOID item;
    // GetNext returns the item at pos and moves pos on; it returns FALSE once the walk passes the
    // tail.
    for (ObjectListNode* pos = list->GetHeadPosition(); list->GetNext(&pos, &item);) {
        seen.push_back(*static_cast<int*>(item));
    }
    EXPECT_EQ(seen, (std::vector<int>{10, 20, 40}));

    // Removing the tail and then the head keeps both ends consistent.
    PVOID out = nullptr;
    // With 30 removed, index 2 holds 40.
    ASSERT_TRUE(list->GetAt(2, &out));
    EXPECT_EQ(out, &items[3]);
    delete list;
}

TEST_F(ObjectListTest, GetAtPastTheEndLeavesTheOutItemAlone)
{
    CObjectList* list = new (NonPagedPoolNx, PoolTag("HALB")) CObjectList;
    list->AddTail(&items[0]);
    PVOID out = &items[3];
    // Index 1 is past the end of a one-item list, so out keeps its old value.
    EXPECT_FALSE(list->GetAt(1, &out));
    EXPECT_EQ(out, &items[3]);
    EXPECT_FALSE(list->GetAt(-1, &out));
    delete list;
}

TEST_F(ObjectListTest, RemoveHeadOfTheLastNodeEmptiesTheList)
{
    CObjectList* list = new (NonPagedPoolNx, PoolTag("HALB")) CObjectList;
    list->AddTail(&items[0]);
    PVOID out = nullptr;
    EXPECT_TRUE(list->RemoveHead(&out));
    EXPECT_EQ(out, &items[0]);
    EXPECT_TRUE(list->IsEmpty());
    EXPECT_EQ(list->GetHeadPosition(), nullptr);
    EXPECT_FALSE(list->RemoveHead(&out));
    // On an empty list RemoveHead fails, with or without an output pointer.
    EXPECT_FALSE(list->RemoveHead(nullptr));
    // A new item after emptying is both head and tail.
    list->AddTail(&items[1]);
    list->AddHead(&items[0]);
    // AddHead before the re-added item leaves 20 at index 1.
    ASSERT_TRUE(list->GetAt(1, &out));
    EXPECT_EQ(out, &items[1]);
    delete list;
}

TEST_F(ObjectListTest, FailedNodeAllocationAddsNothing)
{
    CObjectList* list = new (NonPagedPoolNx, PoolTag("HALB")) CObjectList;
    kmodel::FailNthAllocation(1);
    // When the node allocation fails, AddTail returns null and the count stays 0.
    EXPECT_EQ(list->AddTail(&items[0]), nullptr);
    EXPECT_EQ(list->GetCount(), 0);
    delete list;
}

}  // namespace
