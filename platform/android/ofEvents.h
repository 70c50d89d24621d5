#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

// One platform event: listeners are called with the sender and the arguments.
// Thread-safe: notify copies the listeners under the event's lock and calls
// the copies outside it, so a listener may add or remove listeners.
template <typename ArgsT>
class ofEvent {
public:
    using Listener = std::function<void(const void* sender, ArgsT& args)>;

    // Returns the key that remove takes.
    std::size_t add(Listener listener) {
        std::lock_guard<std::mutex> guard(lock);
        listeners.emplace_back(++lastKey, std::move(listener));
        return lastKey;
    }

    void remove(std::size_t key) {
        std::lock_guard<std::mutex> guard(lock);
        for (auto it = listeners.begin(); it != listeners.end(); ++it) {
            if (it->first == key) {
                listeners.erase(it);
                return;
            }
        }
    }

    void notify(const void* sender, ArgsT& args) {
        std::vector<Listener> copies;
        {
            std::lock_guard<std::mutex> guard(lock);
            // Nothing listens in the application: no copy, no allocation.
            if (listeners.empty()) {
                return;
            }
            copies.reserve(listeners.size());
            for (const auto& entry : listeners) {
                copies.push_back(entry.second);
            }
        }
        for (auto& listener : copies) {
            listener(sender, args);
        }
    }

private:
    std::mutex lock;
    std::vector<std::pair<std::size_t, Listener>> listeners;
    std::size_t lastKey = 0;
};

template <typename ArgsT>
std::size_t ofAddListener(ofEvent<ArgsT>& event, typename ofEvent<ArgsT>::Listener listener) {
    return event.add(std::move(listener));
}

template <typename ArgsT>
void ofRemoveListener(ofEvent<ArgsT>& event, std::size_t key) {
    event.remove(key);
}

template <typename ArgsT>
void ofNotifyEvent(ofEvent<ArgsT>& event, ArgsT& args, const void* sender = nullptr) {
    event.notify(sender, args);
}

struct ofEventArgs {};

// One touch as the Java side reports it: coordinates unconverted.
struct ofTouchEventArgs {
    int id = 0;
    float x = 0.0f;
    float y = 0.0f;
    float pressure = 0.0f;
};

// The platform's global events. Nothing in the application listens to them.
// Each event has its own lock; any entry may notify.
struct ofCoreEvents {
    ofEvent<ofEventArgs> exit;
    ofEvent<ofTouchEventArgs> touchDown;
    ofEvent<ofTouchEventArgs> touchMoved;
    ofEvent<ofTouchEventArgs> touchUp;
};

// The events of the Android layer's state (ofxAndroidLifecycle::events).
extern ofCoreEvents& ofEvents;
