// The abstract root of every metadata object and the lock it carries.
//
// Locking rules that every class of the model follows:
//  - a locking member function holds the object's mutex for its whole body and copies what it
//    returns while holding it;
//  - no function holds one object's mutex while it takes another's, calls get_type() (which may
//    run Python code) or calls code outside the model;
//  - fields fixed at construction are read without the mutex;
//  - the mutex is not recursive, so a locking member never calls another locking member.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

#include "zumra_types.hpp"

class ZumraObject {
  public:
    // Shared between an object and its copies when the class's copy keeps its base; public so
    // that code working on several objects (copies made under the source's lock) can reach it.
    std::shared_ptr<std::mutex> mutex;

    ZumraObject() : mutex(std::make_shared<std::mutex>()) {}
    ZumraObject(const ZumraObject &other) = default;
    ZumraObject &operator=(const ZumraObject &other) = default;
    virtual ~ZumraObject() = default;

    virtual zumra_object_t get_type() = 0;

  protected:
    // The unit of locking of most accessors: one field copied out under the object's mutex.
    template <typename Field> Field locked_read(const Field &field)
    {
        std::lock_guard<std::mutex> guard(*mutex);
        return field;
    }

    // One field replaced under the mutex. The old value ends up in `value`, a parameter, which
    // is released only after the guard.
    template <typename Field> void locked_write(Field &field, Field value)
    {
        std::lock_guard<std::mutex> guard(*mutex);
        std::swap(field, value);
    }
};
