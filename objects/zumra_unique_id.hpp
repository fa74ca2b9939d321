// An identifier of its region, either a tracking ID or a global one. Immutable, so nothing
// locks.
#pragma once

#include "zumra_object.hpp"

class ZumraUniqueID : public ZumraObject {
  public:
    explicit ZumraUniqueID(int id, zumra_unique_id_mode_t mode = TRACKING_ID) : id(id), mode(mode) {}

    zumra_object_t get_type() override { return ZUMRA_UNIQUE_ID; }

    int get_id() const { return id; }
    int get_mode() const { return mode; }

  protected:
    int id;
    zumra_unique_id_mode_t mode;
};
