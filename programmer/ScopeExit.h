#pragma once
// Runs an action when a scope is left, also when a platform error leaves it.

#include <utility>

template <class F>
class ScopeExit {
public:
    explicit ScopeExit(F f) : FAction(std::move(f)) {}
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    ~ScopeExit() { FAction(); }

private:
    F FAction;
};
