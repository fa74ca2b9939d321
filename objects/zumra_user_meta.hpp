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

    zumra_object_t get_type() override
    {
        std::lock_guard<std::mutex> guard(*mutex);
        return ZUMRA_USER_META;
    }

    int get_user_int()
    {
        std::lock_guard<std::mutex> guard(*mutex);
        return user_int;
    }

    std::string get_user_string()
    {
        std::lock_guard<std::mutex> guard(*mutex);
        return user_string;
    }

    float get_user_float()
    {
        std::lock_guard<std::mutex> guard(*mutex);
        return user_float;
    }

    void set_user_int(int value)
    {
        std::lock_guard<std::mutex> guard(*mutex);
        user_int = value;
    }

    void set_user_string(std::string value)
    {
        std::lock_guard<std::mutex> guard(*mutex);
        user_string.swap(value);
    }

    void set_user_float(float value)
    {
        std::lock_guard<std::mutex> guard(*mutex);
        user_float = value;
    }

  protected:
    int user_int;
    std::string user_string;
    float user_float;
};
