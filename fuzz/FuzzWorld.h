#pragma once
// What the fuzz targets share: a window object to call the operations on (no
// form is loaded; the operations fuzzed use none of its components) and a
// private folder for the files they read and the images the program writes,
// removed again when the fuzzer ends.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/hid/HidBackend.h"
#include "platform/vcl/Forms.h"
#include "programmer/DevReader.h"
#include "testing/SimMessageLoop.h"
#include "testing/TempDir.h"

class FuzzWorld {
public:
    // The one world of this process, made on first use.
    static FuzzWorld& Get();

    TMainForm& Form() { return FForm; }

    // Where the program puts its unpacked images ($XDG_RUNTIME_DIR and $TMPDIR point here).
    const std::string& ImageDir() const { return FImageDir; }
    // A file of this process's own folder holding the bytes; returns its path.
    std::string WriteInput(const std::string& name, const std::uint8_t* data, std::size_t size) const;
    // The files in ImageDir() now.
    std::vector<std::string> Images() const;

    static std::vector<std::uint8_t> Read(const std::string& path);
    static unsigned Mode(const std::string& path);

    FuzzWorld(const FuzzWorld&) = delete;
    FuzzWorld& operator=(const FuzzWorld&) = delete;

private:
    FuzzWorld();
    ~FuzzWorld();

    TempDir FRoot;
    std::string FImageDir;
    SimMessageLoop FLoop;
    TApplication FApp{FLoop};
    NullHidBackend FBackend;
    TMainForm FForm{FApp, FBackend, BramvikProfile};
};
