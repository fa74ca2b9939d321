// Trees of any depth that fits in memory are released without recursing: a chain a million
// levels deep would overflow the stack many times over if each level destroyed the next.
#include "model_test_support.hpp"

namespace {

using namespace model_test;

constexpr int deep = 1000000;

// Counts its deaths, so that a test can tell every level was really released.
struct CountedLeaf : ZumraObject {
    explicit CountedLeaf(int &deaths) : deaths(deaths) {}
    ~CountedLeaf() override { ++deaths; }
    zumra_object_t get_type() override { return ZUMRA_USER_META; }
    int &deaths;
};

TEST(DeepTrees, AChainOfRegionsAMillionLevelsDeepIsReleasedWithEveryLevel)
{
    int deaths = 0;
    std::weak_ptr<ZumraROI> bottom;
    {
        auto top = std::make_shared<ZumraROI>(unit_box());
        bottom = top;
        for (int level = 0; level < deep; ++level) {
            std::shared_ptr<ZumraROI> parent = std::make_shared<ZumraROI>(unit_box());
            if (level % 2)
                parent = std::make_shared<ZumraDetection>(unit_box(), "car", 0.5f);
            parent->add_object(std::make_shared<CountedLeaf>(deaths));
            static_cast<ZumraMainObject &>(*parent).add_object(top);
            top = parent;
        }
        EXPECT_FALSE(bottom.expired());
    }
    EXPECT_TRUE(bottom.expired());
    EXPECT_EQ(deaths, deep);
}

TEST(DeepTrees, ALevelStillHeldElsewhereSurvivesTheReleaseOfTheTreeAboveIt)
{
    int deaths = 0;
    std::shared_ptr<ZumraROI> kept;
    {
        auto top = std::make_shared<ZumraROI>(unit_box());
        for (int level = 0; level < deep; ++level) {
            auto parent = std::make_shared<ZumraROI>(unit_box());
            parent->add_object(std::make_shared<CountedLeaf>(deaths));
            static_cast<ZumraMainObject &>(*parent).add_object(top);
            top = parent;
            if (level == deep / 2)
                kept = top;
        }
    }
    // The kept level, its leaf and every level below it live on.
    EXPECT_EQ(deaths, deep - deep / 2 - 1);
    ASSERT_EQ(kept->get_objects().size(), 2u);
    kept.reset();
    EXPECT_EQ(deaths, deep);
}

} // namespace
