// The real window on the real message loop with a simulated KVM programmer
// plugged in after a second: for trying the program without hardware.
//
//     bramvik-harness                    the window; close it when done
//     bramvik-harness --screenshots DIR  pictures of the window at start-up,
//                                        connected, during a run and after a
//                                        failed run, then it ends by itself

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tools/HarnessOptions.h"
#include "platform/qt/QtMessageLoop.h"
#include "platform/qt/QtProgram.h"
#include "platform/qt/QtView.h"
#include "programmer/BramvikForm.h"
#include "programmer/DevReader.h"
#include "testing/SimHidBus.h"
#include "testing/SimKvmProgrammer.h"
#include "testing/TempDir.h"

namespace {

constexpr std::uint32_t PlugDelayMs = 1000;
// A screenshot run that has not got through by then has hung.
constexpr std::uint32_t ScreenshotDeadlineMs = 30000;

// A firmware image for the USB host chip, in a private folder that becomes
// the current one, so that the window shows the same short name every time.
class FirmwareFolder {
public:
    FirmwareFolder()
    {
        std::vector<std::uint8_t> image(24 * 1024);
        std::mt19937 rng(7);
        for (auto& b : image) b = static_cast<std::uint8_t>(rng() & 0xFF);
        try {
            FDir.emplace("bramvik-harness");
            FDir->Write("firmware/usbhost-1.0.bin", image);
        } catch (const std::exception&) {
            return;  // the run then says it has no firmware file
        }
        std::error_code ec;
        FOldCwd = std::filesystem::current_path(ec);
        std::filesystem::current_path(FDir->Path(), ec);
        if (!ec) FImage = "firmware/usbhost-1.0.bin";
    }
    ~FirmwareFolder()
    {
        std::error_code ec;
        if (!FOldCwd.empty()) std::filesystem::current_path(FOldCwd, ec);
    }
    const std::string& Image() const { return FImage; }

private:
    std::optional<TempDir> FDir;
    std::filesystem::path FOldCwd;
    std::string FImage;
};

// The screenshot run: each step waits for its moment on the loop, takes its
// picture and hands over to the next.
class ScreenshotRun {
public:
    ScreenshotRun(QtMessageLoop& loop, SimKvmProgrammer& kvm, std::string dir)
        : FLoop(loop), FKvm(kvm), FDir(std::move(dir))
    {
    }

    void Start()
    {
        FLoop.PostAfter(ScreenshotDeadlineMs, [this] { Fail("the window did not get through in time"); });
        // Idle: shown, before the programmer is plugged in.
        FLoop.PostAfter(PlugDelayMs / 2, [this] {
            Shoot("idle");
            WaitFor([] { return MainForm->Connected(); }, [this] { Connected(); });
        });
    }

    bool Failed() const { return FFailed; }

private:
    void Connected()
    {
        Shoot("connected");
        if (FFirmware.Image().empty()) return Fail("no firmware file for the run");
        MainForm->ComboBox1->SetText(FFirmware.Image());
        MainForm->CheckBox1->SetChecked(true);
        // Halfway through the blocks, the run is shown in progress: the
        // programmer itself says when, so the picture is the same every time.
        FKvm.OnBlock(220, 1, KvmAnswer().Normal().Run([this] {
            Shoot("programming");
            WaitFor([] { return RowLampIs(MainForm->Green_Image); }, [this] { SecondRun(); });
        }));
        FLoop.Post([] { MainForm->InProgButton->Click(); });
    }

    void SecondRun()
    {
        // A chip that does not answer with the USB host chip's id.
        FKvm.SetChipId(4, 0x1234);
        WaitFor([] { return RowLampIs(MainForm->Red_Image) && !MainForm->CommandInProgress(); },
                [this] {
                    Shoot("failed");
                    FLoop.Post([] { MainForm->ExitButton->Click(); });
                });
        FLoop.Post([] { MainForm->InProgButton->Click(); });
    }

    // The USB Host row's lamp shows that source's picture.
    static bool RowLampIs(const TImage* source) { return MainForm->Image1->Picture() == source->Picture(); }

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
        const std::string path = FDir + "/bramvik-" + name + ".png";
        if (!SaveFormPicture(*MainForm, path)) return Fail("cannot write " + path);
        std::printf("%s\n", path.c_str());
        std::fflush(stdout);
    }

    void Fail(const std::string& why)
    {
        if (FFailed || !MainForm) return;
        FFailed = true;
        std::fprintf(stderr, "bramvik-harness: %s\n", why.c_str());
        MainForm->Close();
    }

    QtMessageLoop& FLoop;
    SimKvmProgrammer& FKvm;
    std::string FDir;
    FirmwareFolder FFirmware;
    bool FFailed = false;
};

}  // namespace

int main(int argc, char** argv)
{
    QtProgram qt(argc, argv);

    std::string screenshots;
    if (!ReadScreenshotsOption(argc, argv, screenshots)) return 2;

    SimHidBus bus(qt.Loop());
    auto kvm = std::make_shared<SimKvmProgrammer>("A1B2C3D4E5F60718");
    qt.Loop().PostAfter(PlugDelayMs, [&bus, kvm] { bus.Plug(kvm); });

    std::unique_ptr<ScreenshotRun> run;
    if (!screenshots.empty()) {
        run = std::make_unique<ScreenshotRun>(qt.Loop(), *kvm, screenshots);
        run->Start();
    }

    const int rc = BramvikProgramMain(qt.Application(), bus);
    return run && run->Failed() ? 1 : rc;
}
