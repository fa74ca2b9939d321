// Data of the user's own attached to a region: one integer, one string and one float, each
// read and replaced under the mutex.
#pragma once

#include <mutex>
#include <string>
#include <utility>

#include "zumra_object.hpp"

class ZumraUserMeta : public ZumraObject {
  public:
    ZumraUserMeta() : ZumraUserMeta(0, "", 0.0f) {}
    ZumraUserMeta(int user_int, std::string user_string, float user_float)
        : user_int(user_int), user_string(std::move(user_string)), user_float(user_float)
    {
    }

    zumra_object_t get_type() override { return locked_read(ZUMRA_USER_META); }

    int get_user_int() { return locked_read(user_int); }

    std::string get_user_string() { return locked_read(user_string); }

    float get_user_float() { return locked_read(user_float); }

    void set_user_int(int value) { locked_write(user_int, std::move(value)); }

    void set_user_string(std::string value) { locked_write(user_string, std::move(value)); }

    void set_user_float(float value) { locked_write(user_float, std::move(value)); }

  protected:
    int user_int;
    std::string user_string;
    float user_float;
};
