/*
 * Covers how a ZumraClassification is built, read and copied. Both constructors and the copy run
 * the confidence check, so a bad value stops the object from coming into being. A copy takes the
 * values but gets a new mutex, unlike a copied ZumraDetection, which shares its source's.
 */
#include "model_test_support.hpp"

namespace {

using namespace model_test;

struct TamperedClassification : ZumraClassification {
    using ZumraClassification::ZumraClassification;
    // Writes the inherited field directly and so skips the check that the constructors make.
    void force_confidence(float value) { confidence = value; }
};

TEST(ZumraClassification, BothConstructorsCheckTheConfidence)
{
    for (float confidence : accepted_confidences()) {
        ZumraClassification three("age", "old", confidence);
        ZumraClassification four("age", 2, "old", confidence);
        // NaN is accepted but equals nothing, itself included, so isnan has to stand in for
        // EXPECT_EQ.
        if (std::isnan(confidence)) {
            EXPECT_TRUE(std::isnan(three.get_confidence()));
        } else {
            EXPECT_EQ(three.get_confidence(), confidence);
            EXPECT_EQ(four.get_confidence(), confidence);
        }
    }
    for (float confidence : rejected_confidences()) {
        // The object is built inside the lambda so that the constructor's exception is thrown
        // where expect_invalid_argument can catch it.
        expect_invalid_argument([&] { ZumraClassification("age", "old", confidence); }, confidence_message);
        expect_invalid_argument([&] { ZumraClassification("age", 2, "old", confidence); }, confidence_message);
    }
}

TEST(ZumraClassification, StoresItsFieldsAndDefaultsToNoClass)
{
    ZumraClassification three("", "", 0.5f);
    EXPECT_EQ(three.get_class_id(), -1);
    EXPECT_EQ(three.get_classification_type(), "");
    EXPECT_EQ(three.get_label(), "");
    EXPECT_EQ(three.get_type(), ZUMRA_CLASSIFICATION);

    ZumraClassification four("gender", 4, "female", 0.25f);
    EXPECT_EQ(four.get_classification_type(), "gender");
    EXPECT_EQ(four.get_class_id(), 4);
    EXPECT_EQ(four.get_label(), "female");
    EXPECT_EQ(four.get_confidence(), 0.25f);
    // The getters above have all run by now, so a lock left behind by one of them would show here.
    EXPECT_FALSE(is_locked(*four.mutex));
}

TEST(ZumraClassification, CopyHasTheSameValuesAndAMutexOfItsOwn)
{
    ZumraClassification source("age", 9, "old", 0.75f);
    ZumraClassification copy(source);
    EXPECT_NE(copy.mutex, source.mutex);
    EXPECT_EQ(copy.get_classification_type(), "age");
    EXPECT_EQ(copy.get_class_id(), 9);
    EXPECT_EQ(copy.get_label(), "old");
    EXPECT_EQ(copy.get_confidence(), 0.75f);

    // Different pointers are checked above; this shows the effect, that holding the source does
    // not block users of the copy.
    std::lock_guard<std::mutex> hold(*source.mutex);
    EXPECT_FALSE(is_locked(*copy.mutex));
}

TEST(ZumraClassification, CopyChecksTheConfidenceAgain)
{
    TamperedClassification tampered("age", "old", 0.5f);
    // The constructor would refuse -1, so the object starts with 0.5 and is changed afterwards.
    // The exception can then come only from the copy.
    tampered.force_confidence(-1.0f);
    expect_invalid_argument([&] { ZumraClassification copy(tampered); }, confidence_message);
}

} // namespace
