#include "zumra_buffer_meta.hpp"

#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include <zumra_roi.hpp>

namespace {

// GStreamer allocates the meta as plain memory: init and free construct and destroy the
// shared pointer in place.
struct ZumraBufferMeta {
    GstMeta meta;
    std::shared_ptr<ZumraMainObject> main_object;
};

ZumraBufferMeta *find_meta(GstBuffer *buffer, GType api)
{
    return reinterpret_cast<ZumraBufferMeta *>(gst_buffer_get_meta(buffer, api));
}

// The buffer must be writable. Replaces the object of a meta the buffer already has, so a
// buffer never carries two.
bool store(GstBuffer *buffer, const GstMetaInfo *info, std::shared_ptr<ZumraMainObject> object) noexcept
{
    ZumraBufferMeta *meta = find_meta(buffer, info->api);
    if (!meta)
        meta = reinterpret_cast<ZumraBufferMeta *>(gst_buffer_add_meta(buffer, info, nullptr));
    if (!meta)
        return false;
    meta->main_object.swap(object);
    return true;
}

gboolean meta_init(GstMeta *meta, gpointer, GstBuffer *) noexcept
{
    new (&reinterpret_cast<ZumraBufferMeta *>(meta)->main_object) std::shared_ptr<ZumraMainObject>();
    return TRUE;
}

// Runs on whichever thread drops the buffer; the object dies here if the buffer held it last.
void meta_free(GstMeta *meta, GstBuffer *) noexcept
{
    reinterpret_cast<ZumraBufferMeta *>(meta)->main_object.~shared_ptr();
}

// A copy of the buffer, whole or in part, shares the object. Other transforms are refused:
// the elements that run them ask only for metas tagged for them, and this meta has no tags.
gboolean meta_transform(GstBuffer *dest, GstMeta *meta, GstBuffer *, GQuark type, gpointer) noexcept
{
    if (!GST_META_TRANSFORM_IS_COPY(type))
        return FALSE;
    return store(dest, meta->info, reinterpret_cast<ZumraBufferMeta *>(meta)->main_object);
}

struct Registration {
    GType api;
    const GstMetaInfo *info;
};

const Registration &registration()
{
    // A function-local static: exactly one registration even when first uses race.
    static const Registration registered = [] {
        if (!gst_is_initialized())
            throw std::runtime_error("ZumraBufferMeta needs GStreamer to be initialised (gst_init)");
        static const gchar *no_tags[] = {nullptr};
        GType api = gst_meta_api_type_register("ZumraBufferMetaAPI", no_tags);
        const GstMetaInfo *info = api ? gst_meta_register(api, "ZumraBufferMeta", sizeof(ZumraBufferMeta), meta_init,
                                                          meta_free, meta_transform)
                                      : nullptr;
        if (!info)
            throw std::runtime_error("ZumraBufferMeta could not be registered with GStreamer");
        return Registration{api, info};
    }();
    return registered;
}

// Checked before the pointer is used any further: only a real GstBuffer has the meta list that
// the lookups walk.
void require_buffer(GstBuffer *buffer, const char *caller)
{
    if (!buffer)
        throw std::invalid_argument(std::string(caller) + ": the buffer pointer is null");
    if (!GST_IS_BUFFER(buffer))
        throw std::invalid_argument(std::string(caller) + ": the pointer is not a GstBuffer");
}

} // namespace

GType zumra_buffer_meta_api_get_type()
{
    return registration().api;
}

const GstMetaInfo *zumra_buffer_meta_get_info()
{
    return registration().info;
}

bool zumra_buffer_set_main_object(GstBuffer *buffer, std::shared_ptr<ZumraMainObject> object)
{
    require_buffer(buffer, "zumra_buffer_set_main_object");
    if (!object)
        throw std::invalid_argument("zumra_buffer_set_main_object: the main object pointer is empty");
    if (!gst_buffer_is_writable(buffer))
        return false;
    return store(buffer, zumra_buffer_meta_get_info(), std::move(object));
}

std::shared_ptr<ZumraMainObject> zumra_buffer_get_main_object(GstBuffer *buffer)
{
    require_buffer(buffer, "zumra_buffer_get_main_object");
    const ZumraBufferMeta *meta = find_meta(buffer, zumra_buffer_meta_api_get_type());
    return meta ? meta->main_object : nullptr;
}

std::shared_ptr<ZumraMainObject> get_zumra_main_roi(GstBuffer *buffer, bool attach_if_missing)
{
    require_buffer(buffer, "get_zumra_main_roi");
    if (auto existing = zumra_buffer_get_main_object(buffer))
        return existing;
    if (!attach_if_missing || !gst_buffer_is_writable(buffer))
        return nullptr;
    auto full_frame = std::make_shared<ZumraROI>(ZumraBBox(0.0f, 0.0f, 1.0f, 1.0f));
    if (!zumra_buffer_set_main_object(buffer, full_frame))
        return nullptr;
    return full_frame;
}
