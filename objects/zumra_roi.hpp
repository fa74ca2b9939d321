// A region of interest: a main object with a box, a scaling box and a stream ID, which it
// carries into the sub-regions added through its own add_object.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "zumra_main_object.hpp"
#include "zumra_types.hpp"

class ZumraROI : public ZumraMainObject {
  public:
    explicit ZumraROI(ZumraBBox bbox, std::string stream_id = "")
        : bbox(bbox), scaling_bbox(0.0f, 0.0f, 1.0f, 1.0f), stream_id(std::move(stream_id))
    {
    }

    zumra_object_t get_type() override { return ZUMRA_ROI; }

    ZumraBBox get_bbox() { return locked_read(bbox); }

    void set_bbox(ZumraBBox new_bbox) { locked_write(bbox, std::move(new_bbox)); }

    ZumraBBox get_scaling_bbox() { return locked_read(scaling_bbox); }

    // Composes, not replaces: the current scaling box is nested inside `outer`.
    void set_scaling_bbox(ZumraBBox outer)
    {
        std::lock_guard<std::mutex> guard(*mutex);
        scaling_bbox = nest_bbox(scaling_bbox, outer);
    }

    std::string get_stream_id() { return locked_read(stream_id); }

    void set_stream_id(std::string new_stream_id) { locked_write(stream_id, std::move(new_stream_id)); }

    // Hides ZumraMainObject::add_object on purpose: a sub-region added here takes this region's
    // box onto its scaling box and this region's stream ID. Each step locks one object only.
    // An empty pointer is refused with std::invalid_argument.
    void add_object(std::shared_ptr<ZumraObject> obj)
    {
        if (!obj)
            throw std::invalid_argument("Cannot add an empty object pointer");
        if (auto child = std::dynamic_pointer_cast<ZumraROI>(obj)) {
            child->set_scaling_bbox(get_bbox());
            child->set_stream_id(get_stream_id());
        }
        ZumraMainObject::add_object(std::move(obj));
    }

  protected:
    ZumraBBox bbox;
    ZumraBBox scaling_bbox;
    std::string stream_id;
};
