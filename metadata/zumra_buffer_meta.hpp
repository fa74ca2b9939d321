// libgstzumrameta: the main metadata object of a GstBuffer, carried by a GstMeta of its own.
//
// A buffer carries at most one main object. Copies of the buffer (gst_buffer_copy, the copy that
// gst_buffer_make_writable makes, elements that copy metas into a new output buffer) share the
// very same object, so an edit made through one buffer is seen through every copy. The object
// lives while any buffer or anyone else holds a shared pointer to it.
//
// Every function needs GStreamer initialised (gst_init) and a real GstBuffer: a null or
// non-buffer pointer throws std::invalid_argument before anything is read through it.
#pragma once

#include <memory>

#include <gst/gst.h>

#include <zumra_main_object.hpp>

#define ZUMRA_META_EXPORT __attribute__((visibility("default")))

// The meta's API type and its implementation, registered once, on first use, from any thread.
ZUMRA_META_EXPORT GType zumra_buffer_meta_api_get_type();
ZUMRA_META_EXPORT const GstMetaInfo *zumra_buffer_meta_get_info();

// Makes `object` the buffer's main object, replacing the one it had. Changing what a buffer
// carries needs a writable buffer: on a buffer that is not writable it returns false and changes
// nothing. A null buffer or an empty object throws std::invalid_argument.
ZUMRA_META_EXPORT bool zumra_buffer_set_main_object(GstBuffer *buffer, std::shared_ptr<ZumraMainObject> object);

// The buffer's main object; empty when the buffer carries none. Any buffer, writable or not.
ZUMRA_META_EXPORT std::shared_ptr<ZumraMainObject> zumra_buffer_get_main_object(GstBuffer *buffer);

// The entry point that the zumra module calls, by this plain name. Returns the buffer's main
// object. When the buffer carries none and `attach_if_missing` is true, a full-frame ZumraROI
// (box {0, 0, 1, 1}) is attached and returned if the buffer is writable; otherwise the result is
// empty. With `attach_if_missing` false nothing is ever attached.
#ifdef __clang__
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif
extern "C" ZUMRA_META_EXPORT std::shared_ptr<ZumraMainObject> get_zumra_main_roi(GstBuffer *buffer,
                                                                                bool attach_if_missing);
#ifdef __clang__
#pragma clang diagnostic pop
#endif
