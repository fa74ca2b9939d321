/*
 * Checks two small value objects, a unique id with its mode and a user-defined record of an
 * integer, a string and a float. Both return what was stored without validation, and the record's
 * setters work independently of each other. A copied id shares the source's mutex, and asking the
 * record for its type must leave its mutex free.
 */
#include "model_test_support.hpp"

namespace {

using namespace model_test;

TEST(ZumraUniqueID, StoresIdAndModeAsGiven)
{
    struct Case {
        int id;
        zumra_unique_id_mode_t mode;
        int expected_mode;
    };
    // The same id 42 appears with both modes to show that they are independent, and -1 is kept
    // like any other id.
    const Case cases[] = {{42, TRACKING_ID, 0}, {42, GLOBAL_ID, 1}, {-1, GLOBAL_ID, 1},
                          {std::numeric_limits<int>::max(), TRACKING_ID, 0}};
    for (const auto &c : cases) {
        ZumraUniqueID id(c.id, c.mode);
        EXPECT_EQ(id.get_id(), c.id);
        EXPECT_EQ(id.get_mode(), c.expected_mode);
        EXPECT_EQ(id.get_type(), ZUMRA_UNIQUE_ID);
    }
    // Without a mode argument an id counts as a tracking id.
    EXPECT_EQ(ZumraUniqueID(42).get_mode(), TRACKING_ID);
}

TEST(ZumraUniqueID, CopySharesTheMutex)
{
    ZumraUniqueID source(7, GLOBAL_ID);
    ZumraUniqueID copy(source);
    EXPECT_EQ(copy.mutex, source.mutex);
    EXPECT_EQ(copy.get_id(), 7);
    EXPECT_EQ(copy.get_mode(), 1);
}

TEST(ZumraUserMeta, StartsEmptyOrWithTheGivenValues)
{
    ZumraUserMeta empty;
    EXPECT_EQ(empty.get_user_int(), 0);
    EXPECT_EQ(empty.get_user_string(), "");
    EXPECT_EQ(empty.get_user_float(), 0.0f);

    ZumraUserMeta given(5, "abc", 2.5f);
    EXPECT_EQ(given.get_user_int(), 5);
    EXPECT_EQ(given.get_user_string(), "abc");
    EXPECT_EQ(given.get_user_float(), 2.5f);
}

TEST(ZumraUserMeta, EachSetterReplacesOneField)
{
    ZumraUserMeta meta(5, "abc", 2.5f);
    // Held as a separate string, so the later set_user_string must not change it.
    const std::string before = meta.get_user_string();
    meta.set_user_string("");
    EXPECT_EQ(meta.get_user_string(), "");
    EXPECT_EQ(before, "abc");
    EXPECT_EQ(meta.get_user_int(), 5);
    EXPECT_EQ(meta.get_user_float(), 2.5f);

    meta.set_user_int(-3);
    meta.set_user_float(std::numeric_limits<float>::infinity());
    EXPECT_EQ(meta.get_user_int(), -3);
    EXPECT_EQ(meta.get_user_float(), std::numeric_limits<float>::infinity());
    EXPECT_EQ(meta.get_user_string(), "");
}

TEST(ZumraUserMeta, GetTypeReleasesTheMutex)
{
    ZumraUserMeta meta;
    EXPECT_EQ(meta.get_type(), ZUMRA_USER_META);
    // If get_type kept the mutex, the getter after this line could block forever.
    EXPECT_FALSE(is_locked(*meta.mutex));
    EXPECT_EQ(meta.get_user_int(), 0);
}

} // namespace
