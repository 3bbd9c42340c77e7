/*
 * Checks the fixed-capacity list of file names. HelpFilesName_Init only resets the record's
 * fields. HelpFilesName_initTotalFiles releases what the list held and makes room for a given
 * count. HelpFilesName_AddFile copies a name into the next slot and returns its index, or -1 when
 * the list is full, has no array or gets null. HelpFilesName_Free releases everything and zeroes
 * the record.
 */
#include "spectrum/file_name_list.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FileNameList, InitEmptiesTheRecord) {
    // The pointer 0x1 is never dereferenced. Init must overwrite it without releasing it.
    FileNameList list{7, 9, reinterpret_cast<char**>(0x1)};
    HelpFilesName_Init(&list);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.capacity, 0);
    EXPECT_EQ(list.names, nullptr);
}

TEST(FileNameList, AddsCopiesUntilFull) {
    FileNameList list;
    HelpFilesName_Init(&list);
    ASSERT_NE(HelpFilesName_initTotalFiles(&list, 3), nullptr);
    EXPECT_EQ(list.capacity, 3);
    EXPECT_EQ(list.count, 0);

    std::string name = "DATA/spectrum_0.txt";
    EXPECT_EQ(HelpFilesName_AddFile(&list, name.c_str()), 0);
    // Changing the source string after the add leaves the stored name unchanged, because AddFile
    // keeps its own copy.
    name = "changed afterwards";
    EXPECT_EQ(HelpFilesName_AddFile(&list, "b"), 1);
    EXPECT_EQ(HelpFilesName_AddFile(&list, "c"), 2);
    // A fourth name on capacity 3 is refused with -1 and does not change the count.
    EXPECT_EQ(HelpFilesName_AddFile(&list, "d"), -1);
    EXPECT_EQ(list.count, 3);
    EXPECT_STREQ(list.names[0], "DATA/spectrum_0.txt"); // a private copy
    EXPECT_STREQ(list.names[2], "c");
    HelpFilesName_Free(&list);
    EXPECT_EQ(list.names, nullptr);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.capacity, 0);
}

TEST(FileNameList, CapacityZeroRefusesEveryName) {
    FileNameList list;
    HelpFilesName_Init(&list);
    HelpFilesName_initTotalFiles(&list, 0);
    EXPECT_EQ(HelpFilesName_AddFile(&list, "a"), -1);
    EXPECT_EQ(list.count, 0);
    HelpFilesName_Init(&list);
    EXPECT_EQ(HelpFilesName_AddFile(&list, "a"), -1); // no array at all
}

TEST(FileNameList, InitTotalFilesReleasesWhatTheListHeld) {
    FileNameList list;
    HelpFilesName_Init(&list);
    HelpFilesName_initTotalFiles(&list, 2);
    HelpFilesName_AddFile(&list, "old1");
    HelpFilesName_AddFile(&list, "old2");
    // The sanitizer build reports the old names if they are not released.
    char** array = HelpFilesName_initTotalFiles(&list, 5);
    // The returned array is the list's new array. Count restarts at 0 and the five new slots take
    // indices 0..4.
    EXPECT_EQ(array, list.names);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.capacity, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(HelpFilesName_AddFile(&list, "n"), i);
    EXPECT_EQ(HelpFilesName_AddFile(&list, "n"), -1);
    HelpFilesName_Free(&list);
}

// A null list or name is refused with -1 or nullptr. Free and Init accept a null record.
TEST(FileNameList, NullArgumentsAreRefused) {
    FileNameList list;
    HelpFilesName_Init(&list);
    HelpFilesName_initTotalFiles(&list, 1);
    EXPECT_EQ(HelpFilesName_AddFile(&list, nullptr), -1);
    EXPECT_EQ(HelpFilesName_AddFile(nullptr, "a"), -1);
    EXPECT_EQ(HelpFilesName_initTotalFiles(nullptr, 3), nullptr);
    HelpFilesName_Free(nullptr);
    HelpFilesName_Init(nullptr);
    HelpFilesName_Free(&list);
}

} // namespace
