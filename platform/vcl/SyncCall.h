#pragma once
// The blocking hand-over behind MessageLoop::Synchronize, shared by the loops:
// the caller waits until the GUI thread has run the call, or gives up when it
// is told to stop, in which case the call never runs.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

bool SynchronizeThrough(const std::function<void(std::function<void()>)>& post, std::function<void()> fn,
                        std::stop_token stop);
