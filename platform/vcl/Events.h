#pragma once
// Bindable event handlers. A handler remembers which object and method it was
// made from, so that the controller can tell "the handler it already holds"
// from a different one, the way a method pointer comparison would.

#include <array>
#include <cstring>
#include <functional>
#include <utility>

class TObject {
public:
    virtual ~TObject() = default;
};

template <class Sig>
class TEvent;

template <class R, class... A>
class TEvent<R(A...)> {
public:
    TEvent() = default;

    template <class C, class M>
    static TEvent Bind(C* obj, M method)
    {
        static_assert(sizeof(M) <= sizeof(Key{}), "method pointer too large");
        TEvent e;
        e.FFn = [obj, method](A... args) -> R { return (obj->*method)(std::forward<A>(args)...); };
        e.FObj = obj;
        std::memcpy(e.FKey.data(), &method, sizeof(M));
        return e;
    }

    // A handler without method identity; every such handler counts as different.
    static TEvent Of(std::function<R(A...)> fn)
    {
        TEvent e;
        e.FFn = std::move(fn);
        e.FAnonymous = true;
        return e;
    }

    explicit operator bool() const { return static_cast<bool>(FFn); }

    R operator()(A... args) const { return FFn(std::forward<A>(args)...); }

    bool SameHandler(const TEvent& other) const
    {
        if (!FFn && !other.FFn) return true;
        if (FAnonymous || other.FAnonymous) return false;
        return FObj == other.FObj && FKey == other.FKey;
    }

private:
    using Key = std::array<unsigned char, 2 * sizeof(void*)>;
    std::function<R(A...)> FFn;
    const void* FObj = nullptr;
    Key FKey{};
    bool FAnonymous = false;
};

using TNotifyEvent = TEvent<void(TObject*)>;
