// The buffer metadata library over real GStreamer buffers: attaching, fetching, buffer copies,
// release with the last buffer, and the buffers it must refuse.
#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <zumra_buffer_meta.hpp>
#include <zumra_objects.hpp>

namespace {

// Google Test calls SetUp once before the first test and TearDown once after the last, so
// GStreamer is up for every test here and no test initialises it itself.
class GStreamerEnvironment : public ::testing::Environment {
  public:
    void SetUp() override
    {
        // Buffers and metas need only the core: no plugin registry to scan or load.
        g_setenv("GST_REGISTRY_DISABLE", "yes", TRUE);
        // The variable above has to be set first, because gst_init reads it while it sets up the
        // registry. There is no command line to parse, hence the two null arguments.
        gst_init(nullptr, nullptr);
    }
    void TearDown() override { gst_deinit(); }
};

// The initialiser runs before main, so the environment is registered by the time the tests start.
// Google Test takes ownership of it and deletes it; deleting it here as well would free it twice.
[[maybe_unused]] const auto *const gstreamer_environment = ::testing::AddGlobalTestEnvironment(new GStreamerEnvironment);

// Owns one reference to a buffer for the length of a test.
struct BufferRef {
    GstBuffer *buffer;
    // Takes over the caller's reference without adding one. A second owner of the same buffer
    // therefore has to be built from gst_buffer_ref(...), or the two destructors would drop one
    // reference twice.
    explicit BufferRef(GstBuffer *b) : buffer(b) {}
    BufferRef(const BufferRef &) = delete;
    BufferRef &operator=(const BufferRef &) = delete;
    ~BufferRef()
    {
        if (buffer)
            gst_buffer_unref(buffer);
    }
    GstBuffer *get() const { return buffer; }
    // Drops the reference before the end of the test, so that what dies with the buffer can be
    // checked. Clearing the pointer keeps the destructor from dropping it again. The buffer must
    // still be held when this is called.
    void reset()
    {
        gst_buffer_unref(buffer);
        buffer = nullptr;
    }
};

// The caller receives the only reference, which is what makes a new frame writable. The 64 bytes
// leave room for the region copy further down.
GstBuffer *new_frame()
{
    return gst_buffer_new_allocate(nullptr, 64, nullptr);
}

// Walks all metas of the buffer, starting from a null state and ending at the null return, and
// counts those of this library's API type. A result of 1 after a second attach or a copy shows
// that nothing was added twice.
guint count_zumra_metas(GstBuffer *buffer)
{
    guint count = 0;
    gpointer state = nullptr;
    while (GstMeta *meta = gst_buffer_iterate_meta(buffer, &state)) {
        if (meta->info->api == zumra_buffer_meta_api_get_type())
            ++count;
    }
    return count;
}

std::shared_ptr<ZumraDetection> new_detection()
{
    return std::make_shared<ZumraDetection>(ZumraBBox(0.1f, 0.2f, 0.3f, 0.4f), 7, "car", 0.9f);
}

} // namespace

TEST(BufferMetaRegistration, GivesOneApiTypeAndInfo)
{
    const GType api = zumra_buffer_meta_api_get_type();
    ASSERT_NE(api, G_TYPE_INVALID);
    EXPECT_EQ(zumra_buffer_meta_api_get_type(), api);
    ASSERT_NE(zumra_buffer_meta_get_info(), nullptr);
    EXPECT_EQ(zumra_buffer_meta_get_info()->api, api);
    EXPECT_EQ(zumra_buffer_meta_get_info(), zumra_buffer_meta_get_info());
}

TEST(GetZumraMainRoi, AttachesAFullFrameRoiToAWritableBuffer)
{
    BufferRef frame(new_frame());
    auto object = get_zumra_main_roi(frame.get(), true);
    ASSERT_NE(object, nullptr);
    auto roi = std::dynamic_pointer_cast<ZumraROI>(object);
    ASSERT_NE(roi, nullptr);
    EXPECT_EQ(roi->get_type(), ZUMRA_ROI);
    const ZumraBBox box = roi->get_bbox();
    // Exact comparison is sound here, since 0 and 1 have exact float representations.
    EXPECT_EQ(box.xmin(), 0.0f);
    EXPECT_EQ(box.ymin(), 0.0f);
    EXPECT_EQ(box.width(), 1.0f);
    EXPECT_EQ(box.height(), 1.0f);
    EXPECT_TRUE(roi->get_objects().empty());
    EXPECT_EQ(roi->weak_from_this().lock(), object) << "the weak self-pointer must be set";
    EXPECT_EQ(count_zumra_metas(frame.get()), 1u);
}

TEST(GetZumraMainRoi, ReturnsTheAttachedObjectOnEveryLaterCall)
{
    BufferRef frame(new_frame());
    auto first = get_zumra_main_roi(frame.get(), true);
    auto detection = new_detection();
    std::dynamic_pointer_cast<ZumraROI>(first)->add_object(detection);

    // Shared pointers compare by address, so these checks ask for the very same object and not for
    // one with equal contents.
    EXPECT_EQ(get_zumra_main_roi(frame.get(), true), first);
    EXPECT_EQ(get_zumra_main_roi(frame.get(), false), first);
    EXPECT_EQ(zumra_buffer_get_main_object(frame.get()), first);
    ASSERT_EQ(first->get_objects().size(), 1u);
    EXPECT_EQ(first->get_objects()[0], detection);
    EXPECT_EQ(count_zumra_metas(frame.get()), 1u);
}

TEST(GetZumraMainRoi, NeverAttachesWhenTheFlagIsFalse)
{
    BufferRef frame(new_frame());
    EXPECT_EQ(get_zumra_main_roi(frame.get(), false), nullptr);
    EXPECT_EQ(count_zumra_metas(frame.get()), 0u);
    EXPECT_EQ(zumra_buffer_get_main_object(frame.get()), nullptr);
}

TEST(GetZumraMainRoi, GivesNothingForANonWritableBufferWithoutObject)
{
    BufferRef frame(new_frame());
    // GStreamer treats a buffer as writable only while it has exactly one reference; this second
    // one makes the frame read-only for the rest of the test.
    BufferRef second_owner(gst_buffer_ref(frame.get()));
    ASSERT_FALSE(gst_buffer_is_writable(frame.get()));

    EXPECT_EQ(get_zumra_main_roi(frame.get(), true), nullptr);
    EXPECT_EQ(count_zumra_metas(frame.get()), 0u);
}

TEST(GetZumraMainRoi, ReadsTheObjectOfANonWritableBuffer)
{
    BufferRef frame(new_frame());
    auto attached = get_zumra_main_roi(frame.get(), true);
    // Taken only after the attach, which needs a writable buffer. The call below still passes true
    // and gets the object, so an existing one is found whether or not the buffer is writable.
    BufferRef second_owner(gst_buffer_ref(frame.get()));

    EXPECT_EQ(get_zumra_main_roi(frame.get(), true), attached);
}

TEST(SetMainObject, AttachesTheGivenObjectAndReplacesAnEarlierOne)
{
    BufferRef frame(new_frame());
    auto tile = std::make_shared<ZumraTileROI>(ZumraBBox(0.0f, 0.0f, 0.5f, 0.5f), 3u, 0.1f, 0.2f, 1u, MULTI_SCALE);
    std::weak_ptr<ZumraMainObject> watch_tile = tile;
    ASSERT_TRUE(zumra_buffer_set_main_object(frame.get(), tile));
    EXPECT_EQ(get_zumra_main_roi(frame.get(), true), tile);
    // Gives up the test's own share, so that the buffer holds the last one. Otherwise the weak
    // pointer could not expire when the tile is replaced.
    tile.reset();

    auto detection = new_detection();
    ASSERT_TRUE(zumra_buffer_set_main_object(frame.get(), detection));
    EXPECT_EQ(get_zumra_main_roi(frame.get(), true), detection);
    EXPECT_EQ(count_zumra_metas(frame.get()), 1u);
    EXPECT_TRUE(watch_tile.expired()) << "the replaced object must be released";
}

TEST(SetMainObject, RefusesANonWritableBuffer)
{
    BufferRef frame(new_frame());
    BufferRef second_owner(gst_buffer_ref(frame.get()));
    EXPECT_FALSE(zumra_buffer_set_main_object(frame.get(), new_detection()));
    EXPECT_EQ(count_zumra_metas(frame.get()), 0u);
}

// Each entry point is given a null pointer, and a mini object that is not a buffer, where a
// buffer belongs.
struct EntryPointCase {
    const char *name;
    void (*call)(GstBuffer *);
};

class RefusedBuffers : public ::testing::TestWithParam<EntryPointCase> {};

TEST_P(RefusedBuffers, ThrowInvalidArgumentForNullAndNonBufferPointers)
{
    GstCaps *caps = gst_caps_new_empty();
    EXPECT_THROW(GetParam().call(nullptr), std::invalid_argument);
    // Caps and buffers both begin with a GstMiniObject, so the type can be read through the cast
    // pointer. This pointer is not null, so a null check alone would not refuse it.
    EXPECT_THROW(GetParam().call(reinterpret_cast<GstBuffer *>(caps)), std::invalid_argument);
    gst_caps_unref(caps);
}

INSTANTIATE_TEST_SUITE_P(
    EveryEntryPoint, RefusedBuffers,
    ::testing::Values(EntryPointCase{"get_attach", [](GstBuffer *b) { get_zumra_main_roi(b, true); }},
                      EntryPointCase{"get_only", [](GstBuffer *b) { get_zumra_main_roi(b, false); }},
                      EntryPointCase{"get_main_object", [](GstBuffer *b) { zumra_buffer_get_main_object(b); }},
                      EntryPointCase{"set_main_object",
                                     [](GstBuffer *b) { zumra_buffer_set_main_object(b, new_detection()); }}),
    [](const ::testing::TestParamInfo<EntryPointCase> &info) { return std::string(info.param.name); });

TEST(SetMainObject, RefusesAnEmptyObject)
{
    // The frame is writable, so the refusal can only come from the empty pointer.
    BufferRef frame(new_frame());
    EXPECT_THROW(zumra_buffer_set_main_object(frame.get(), nullptr), std::invalid_argument);
    EXPECT_EQ(count_zumra_metas(frame.get()), 0u);
}

// Each way GStreamer copies a buffer together with its metas.
struct CopyCase {
    const char *name;
    GstBuffer *(*copy)(GstBuffer *);
};

class BufferCopies : public ::testing::TestWithParam<CopyCase> {};

TEST_P(BufferCopies, ShareTheVeryObject)
{
    BufferRef frame(new_frame());
    auto roi = get_zumra_main_roi(frame.get(), true);
    BufferRef copy(GetParam().copy(frame.get()));
    ASSERT_NE(copy.get(), frame.get());

    // Passing false matters: if the copy had lost its meta, true would attach a new ROI, while
    // false gives null.
    EXPECT_EQ(get_zumra_main_roi(copy.get(), false), roi);
    EXPECT_EQ(count_zumra_metas(copy.get()), 1u);
    // An edit through one buffer's object shows through the other's.
    std::dynamic_pointer_cast<ZumraROI>(get_zumra_main_roi(copy.get(), false))->add_object(new_detection());
    EXPECT_EQ(roi->get_objects().size(), 1u);
}

// The region case copies 16 bytes from offset 8, so bytes 8 to 23 of the 64. The make_writable
// case first adds a reference: with two, gst_buffer_make_writable has to copy, and it consumes the
// added one, leaving the frame with its own.
INSTANTIATE_TEST_SUITE_P(
    EveryCopy, BufferCopies,
    ::testing::Values(CopyCase{"copy", [](GstBuffer *b) { return gst_buffer_copy(b); }},
                      CopyCase{"deep_copy", [](GstBuffer *b) { return gst_buffer_copy_deep(b); }},
                      CopyCase{"region",
                               [](GstBuffer *b) { return gst_buffer_copy_region(b, GST_BUFFER_COPY_ALL, 8, 16); }},
                      CopyCase{"make_writable",
                               [](GstBuffer *b) { return gst_buffer_make_writable(gst_buffer_ref(b)); }}),
    [](const ::testing::TestParamInfo<CopyCase> &info) { return std::string(info.param.name); });

TEST(BufferCopies, CopyIntoABufferWithAnObjectReplacesIt)
{
    BufferRef source(new_frame());
    BufferRef dest(new_frame());
    auto source_roi = get_zumra_main_roi(source.get(), true);
    // Gives the destination an object of its own, so the copy meets an existing meta. A count of 1
    // afterwards means it was replaced and not joined by a second.
    get_zumra_main_roi(dest.get(), true);

    ASSERT_TRUE(gst_buffer_copy_into(dest.get(), source.get(), GST_BUFFER_COPY_META, 0, -1));
    EXPECT_EQ(get_zumra_main_roi(dest.get(), false), source_roi);
    EXPECT_EQ(count_zumra_metas(dest.get()), 1u);
}

TEST(Release, TheObjectDiesWithTheLastBufferThatHoldsIt)
{
    BufferRef frame(new_frame());
    // The returned shared pointer is a temporary that ends with this statement, leaving the buffer
    // as the only owner.
    std::weak_ptr<ZumraMainObject> watch = get_zumra_main_roi(frame.get(), true);
    BufferRef copy(gst_buffer_copy(frame.get()));

    frame.reset();
    EXPECT_FALSE(watch.expired()) << "the copy still carries the object";
    copy.reset();
    EXPECT_TRUE(watch.expired());
}

TEST(Release, AnotherOwnerKeepsTheObjectAfterTheBuffer)
{
    BufferRef frame(new_frame());
    auto kept = get_zumra_main_roi(frame.get(), true);
    std::dynamic_pointer_cast<ZumraROI>(kept)->add_object(new_detection());

    frame.reset();
    // A count of 1 shows that the buffer gave up its share when it was freed, leaving only this
    // pointer.
    EXPECT_EQ(kept.use_count(), 1);
    EXPECT_EQ(kept->get_objects().size(), 1u);
}

TEST(Threads, BuffersOnSeveralThreadsGetTheirOwnObjects)
{
    // The first uses race for the registration as well.
    constexpr int thread_count = 8;
    constexpr int frames_per_thread = 50;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        threads.emplace_back([&failures] {
            for (int i = 0; i < frames_per_thread; ++i) {
                GstBuffer *frame = new_frame();
                auto roi = get_zumra_main_roi(frame, true);
                GstBuffer *copy = gst_buffer_copy(frame);
                // The null check comes first for a reason: if nothing were attached, both lookups
                // would give null and compare equal. Each frame adds at most one failure, so 8
                // threads of 50 frames could report up to 400.
                if (!roi || get_zumra_main_roi(copy, false) != roi || count_zumra_metas(frame) != 1)
                    ++failures;
                gst_buffer_unref(copy);
                gst_buffer_unref(frame);
            }
        });
    }
    // All threads must be joined before the count is read, and before the vector is destroyed,
    // since destroying a joinable std::thread ends the program.
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}
