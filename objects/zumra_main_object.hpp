// The container of the model: an ordered list of sub-objects and the named tensors of one
// object, each operation under the object's own mutex.
#pragma once

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "zumra_object.hpp"
#include "zumra_tensor.hpp"

class ZumraMainObject : public ZumraObject, public std::enable_shared_from_this<ZumraMainObject> {
  public:
    ZumraMainObject() = default;

    // Shares the source's mutex and sub-objects, starts without tensors and without a
    // self-link. Reads the source unlocked: nobody may change it meanwhile.
    ZumraMainObject(const ZumraMainObject &other)
        : ZumraObject(other), std::enable_shared_from_this<ZumraMainObject>(), objects(other.objects)
    {
    }
    // Assigning would swap the mutex under the feet of whoever locks this object.
    ZumraMainObject &operator=(const ZumraMainObject &) = delete;
    virtual ~ZumraMainObject() { release_without_recursion(std::move(objects)); }

    // Appends without any test of kind or duplicates. An empty pointer is refused with
    // std::invalid_argument, so the list never holds one.
    void add_object(std::shared_ptr<ZumraObject> obj)
    {
        if (!obj)
            throw std::invalid_argument("Cannot add an empty object pointer");
        std::lock_guard<std::mutex> guard(*mutex);
        objects.push_back(std::move(obj));
    }

    std::vector<std::shared_ptr<ZumraObject>> get_objects() { return locked_read(objects); }

    // The kinds are asked with no mutex held: get_type may lock the sub-object (which can share
    // this object's mutex) or run Python code that calls back into this object.
    std::vector<std::shared_ptr<ZumraObject>> get_objects_typed(zumra_object_t type)
    {
        std::vector<std::shared_ptr<ZumraObject>> matching;
        for (auto &obj : get_objects()) {
            if (obj->get_type() == type)
                matching.push_back(std::move(obj));
        }
        return matching;
    }

    // Removes every entry pointing at obj. Removed entries are released after the mutex, so a
    // destructor that runs then never runs under it.
    void remove_object(std::shared_ptr<ZumraObject> obj)
    {
        std::vector<std::shared_ptr<ZumraObject>> removed;
        std::lock_guard<std::mutex> guard(*mutex);
        const auto matches = static_cast<size_t>(std::count(objects.begin(), objects.end(), obj));
        if (matches == 0)
            return;
        removed.reserve(matches); // the only allocation, made before the list is touched
        size_t kept = 0;
        for (size_t i = 0; i < objects.size(); ++i) {
            if (objects[i] == obj) {
                removed.push_back(std::move(objects[i]));
            } else {
                if (kept != i)
                    objects[kept] = std::move(objects[i]);
                ++kept;
            }
        }
        objects.erase(objects.begin() + kept, objects.end());
        // guard is destroyed before removed: the entries die unlocked
    }

    // An index at or past the end throws std::out_of_range and removes nothing.
    void remove_object(unsigned int index)
    {
        std::shared_ptr<ZumraObject> removed;
        std::lock_guard<std::mutex> guard(*mutex);
        if (index >= objects.size())
            throw std::out_of_range("remove_object: index " + std::to_string(index) + " is out of range for " +
                                    std::to_string(objects.size()) + " sub-objects");
        removed = std::move(objects[index]);
        objects.erase(objects.begin() + index);
    }

    // Removes one entry pointing at obj: the one at `index` if it does, else the first that does,
    // else none. With `spare_last`, the last entry pointing at obj is never taken: the caller has
    // just appended it. The removed entry is released after the mutex.
    void remove_one_entry(unsigned int index, const std::shared_ptr<ZumraObject> &obj, bool spare_last)
    {
        std::shared_ptr<ZumraObject> removed;
        std::lock_guard<std::mutex> guard(*mutex);
        auto end = objects.end();
        if (spare_last) {
            auto last = std::find(objects.rbegin(), objects.rend(), obj);
            if (last == objects.rend())
                return;
            end = std::prev(last.base());
        }
        const bool at_index = index < static_cast<size_t>(end - objects.begin()) && objects[index] == obj;
        const auto found = at_index ? objects.begin() + index : std::find(objects.begin(), end, obj);
        if (found == end)
            return;
        removed = std::move(*found);
        objects.erase(found);
    }

    // The first tensor of a name wins; a later one of the same name is dropped silently, after
    // the mutex is released. An empty pointer is refused with std::invalid_argument.
    void add_tensor(std::shared_ptr<ZumraTensor> tensor)
    {
        if (!tensor)
            throw std::invalid_argument("Cannot add an empty tensor pointer");
        std::string name = tensor->name();
        std::lock_guard<std::mutex> guard(*mutex);
        tensors.try_emplace(std::move(name), std::move(tensor));
    }

    std::shared_ptr<ZumraTensor> get_tensor(const std::string &name)
    {
        std::lock_guard<std::mutex> guard(*mutex);
        auto found = tensors.find(name);
        if (found == tensors.end())
            throw std::invalid_argument("No tensor with name " + name);
        return found->second;
    }

    // In name order.
    std::vector<std::shared_ptr<ZumraTensor>> get_tensors()
    {
        std::lock_guard<std::mutex> guard(*mutex);
        std::vector<std::shared_ptr<ZumraTensor>> all;
        all.reserve(tensors.size());
        for (const auto &entry : tensors)
            all.push_back(entry.second);
        return all;
    }

    void clear_tensors()
    {
        std::map<std::string, std::shared_ptr<ZumraTensor>> removed;
        std::lock_guard<std::mutex> guard(*mutex);
        removed.swap(tensors);
    }

    bool has_tensors()
    {
        std::lock_guard<std::mutex> guard(*mutex);
        return !tensors.empty();
    }

  protected:
    std::vector<std::shared_ptr<ZumraObject>> objects;
    std::map<std::string, std::shared_ptr<ZumraTensor>> tensors;

  private:
    // Drops the sub-objects of a main object that is being destroyed. Destroying them directly
    // would recurse once per level of a tree, and a deep enough chain overflows the stack. So the
    // outermost release on a thread drains a list, one entry at a time, and every main object
    // that dies meanwhile hands its sub-objects to that list instead of destroying them itself.
    static void release_without_recursion(std::vector<std::shared_ptr<ZumraObject>> &&released) noexcept
    {
        static thread_local std::vector<std::shared_ptr<ZumraObject>> *draining = nullptr;
        if (draining != nullptr) {
            for (auto &obj : released) {
                try {
                    draining->push_back(std::move(obj));
                } catch (...) {
                    obj.reset(); // out of memory: this one entry recurses after all
                }
            }
            return;
        }
        std::vector<std::shared_ptr<ZumraObject>> pending = std::move(released);
        draining = &pending;
        while (!pending.empty()) {
            std::shared_ptr<ZumraObject> next = std::move(pending.back());
            pending.pop_back();
            next.reset(); // may destroy main objects, which append to `pending`
        }
        draining = nullptr;
    }
};
