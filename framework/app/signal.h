// Component events with any number of listeners. A listener stays subscribed
// while it holds its Subscription; dropping it (the listener being freed) ends
// that one subscription whatever order listeners come and go in.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace platform {

template <class... Args>
class Signal {
    struct Slot {
        uint64_t id;
        std::function<void(Args...)> handler;
    };
    struct Slots {
        uint64_t next = 0;
        std::vector<Slot> list;
    };

public:
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&& other) noexcept
            : slots_(std::move(other.slots_)), id_(other.id_) {}
        Subscription& operator=(Subscription&& other) noexcept {
            if (this != &other) {
                Reset();
                slots_ = std::move(other.slots_);
                id_ = other.id_;
            }
            return *this;
        }
        ~Subscription() { Reset(); }

        void Reset() {
            if (auto slots = slots_.lock())
                std::erase_if(slots->list, [&](const Slot& s) { return s.id == id_; });
            slots_.reset();
        }

    private:
        friend class Signal;
        Subscription(std::weak_ptr<Slots> slots, uint64_t id) : slots_(std::move(slots)), id_(id) {}
        std::weak_ptr<Slots> slots_;
        uint64_t id_ = 0;
    };

    [[nodiscard]] Subscription Subscribe(std::function<void(Args...)> handler) {
        const uint64_t id = slots_->next++;
        slots_->list.push_back({id, std::move(handler)});
        return Subscription(slots_, id);
    }

    // Every listener, first subscribed first. A listener that unsubscribes
    // another one while it is told keeps that one from being told.
    void Emit(Args... args) const { EmitEach(false, args...); }
    // Every listener, last subscribed first: teardown in reverse order of set-up.
    void EmitReversed(Args... args) const { EmitEach(true, args...); }
    // Only the newest listener: the active one of a stack. False when none listens.
    bool EmitNewest(Args... args) const {
        if (slots_->list.empty()) return false;
        auto handler = slots_->list.back().handler;
        handler(args...);
        return true;
    }

    bool Empty() const { return slots_->list.empty(); }
    // Ends every subscription.
    void Clear() { slots_ = std::make_shared<Slots>(); }

private:
    void EmitEach(bool reversed, Args... args) const {
        const std::shared_ptr<Slots> slots = slots_;
        std::vector<uint64_t> ids;
        for (const Slot& s : slots->list) ids.push_back(s.id);
        if (reversed) std::reverse(ids.begin(), ids.end());
        for (uint64_t id : ids) {
            auto it = std::find_if(slots->list.begin(), slots->list.end(),
                                   [&](const Slot& s) { return s.id == id; });
            if (it == slots->list.end()) continue;
            auto handler = it->handler;
            handler(args...);
        }
    }

    std::shared_ptr<Slots> slots_ = std::make_shared<Slots>();
};

}  // namespace platform
