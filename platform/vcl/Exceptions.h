#pragma once
// Errors of the platform layer, with the framework's own texts. The program's
// logic raises none and catches none; the message loop catches them per
// dispatched message and hands them to the application's default handler.

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class EFOpenError : public Exception {
public:
    explicit EFOpenError(const std::string& path) : Exception("Cannot open file " + path) {}
};

class EFCreateError : public Exception {
public:
    explicit EFCreateError(const std::string& path) : Exception("Cannot create file " + path) {}
};

class EOutOfMemory : public Exception {
public:
    EOutOfMemory() : Exception("Out of memory while expanding memory stream") {}
};
