// The CIM utility's real window on the real message loop with a simulated
// CIM device plugged in after a second: for trying the program without
// hardware.
//
//     bramvik-cim-harness                    the window; close it when done
//     bramvik-cim-harness --screenshots DIR  pictures of the window at
//                                            start-up, connected and after a
//                                            click on "Program", then it ends
//                                            by itself

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "tools/HarnessOptions.h"
#include "cim/CimForm.h"
#include "platform/qt/QtMessageLoop.h"
#include "platform/qt/QtProgram.h"
#include "platform/qt/QtView.h"
#include "programmer/DevReader.h"
#include "testing/SimCimDevice.h"
#include "testing/SimHidBus.h"

namespace {

constexpr std::uint32_t PlugDelayMs = 1000;
// A screenshot run that has not got through by then has hung.
constexpr std::uint32_t ScreenshotDeadlineMs = 30000;

// The screenshot run: each step waits for its moment on the loop, takes its
// picture and hands over to the next.
class ScreenshotRun {
public:
    ScreenshotRun(QtMessageLoop& loop, SimCimDevice& cim, std::string dir)
        : FLoop(loop), FCim(cim), FDir(std::move(dir))
    {
    }

    void Start()
    {
        FLoop.PostAfter(ScreenshotDeadlineMs, [this] { Fail("the window did not get through in time"); });
        FLoop.PostAfter(PlugDelayMs / 2, [this] {
            Shoot("cim-idle");
            WaitFor([] { return MainForm->Connected(); }, [this] { Connected(); });
        });
    }

    bool Failed() const { return FFailed; }

private:
    void Connected()
    {
        Shoot("cim-connected");
        FLoop.Post([] { MainForm->InProgButton->Click(); });
        WaitFor([this] { return !FCim.Reports().empty(); },
                [this] {
                    Shoot("cim-program");
                    FLoop.Post([] { MainForm->ExitButton->Click(); });
                });
    }

    // Checks every 20 ms, from the loop, so the window keeps working meanwhile.
    void WaitFor(std::function<bool()> ready, std::function<void()> then)
    {
        FLoop.PostAfter(20, [this, ready = std::move(ready), then = std::move(then)]() mutable {
            if (FFailed) return;
            if (ready())
                then();
            else
                WaitFor(std::move(ready), std::move(then));
        });
    }

    void Shoot(const char* name)
    {
        const std::string path = FDir + "/" + name + ".png";
        if (!SaveFormPicture(*MainForm, path)) return Fail("cannot write " + path);
        std::printf("%s\n", path.c_str());
    }

    void Fail(const std::string& why)
    {
        if (FFailed || !MainForm) return;
        FFailed = true;
        std::fprintf(stderr, "bramvik-cim-harness: %s\n", why.c_str());
        MainForm->Close();
    }

    QtMessageLoop& FLoop;
    SimCimDevice& FCim;
    std::string FDir;
    bool FFailed = false;
};

}  // namespace

int main(int argc, char** argv)
{
    QtProgram qt(argc, argv);

    std::string screenshots;
    if (!ReadScreenshotsOption(argc, argv, screenshots)) return 2;

    SimHidBus bus(qt.Loop());
    auto cim = std::make_shared<SimCimDevice>("1234");
    qt.Loop().PostAfter(PlugDelayMs, [&bus, cim] { bus.Plug(cim); });

    std::unique_ptr<ScreenshotRun> run;
    if (!screenshots.empty()) {
        run = std::make_unique<ScreenshotRun>(qt.Loop(), *cim, screenshots);
        run->Start();
    }

    const int rc = CimProgramMain(qt.Application(), bus);
    return run && run->Failed() ? 1 : rc;
}
