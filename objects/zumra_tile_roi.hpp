// One tile of a tiled frame: a region with its index, overlaps, layer and tiling mode, all
// fixed at construction and therefore read without the mutex.
#pragma once

#include "zumra_roi.hpp"

class ZumraTileROI : public ZumraROI {
  public:
    ZumraTileROI(ZumraBBox bbox, unsigned int index, float overlap_x_axis, float overlap_y_axis, unsigned int layer,
                 zumra_tiling_mode_t mode)
        : ZumraROI(bbox), index(index), overlap_x_axis(overlap_x_axis), overlap_y_axis(overlap_y_axis), layer(layer),
          mode(mode)
    {
    }

    zumra_object_t get_type() override { return ZUMRA_TILE; }

    unsigned int get_index() const { return index; }
    float get_overlap_x_axis() const { return overlap_x_axis; }
    float get_overlap_y_axis() const { return overlap_y_axis; }
    unsigned int get_layer() const { return layer; }
    unsigned int get_mode() const { return mode; }

  protected:
    unsigned int index;
    float overlap_x_axis;
    float overlap_y_axis;
    unsigned int layer;
    zumra_tiling_mode_t mode;
};
