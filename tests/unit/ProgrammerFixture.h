#pragma once
// A Bramvik window connected to a simulated KVM programmer, in virtual time:
// the form, SimMessageLoop, SimHidBus and a SimKvmProgrammer that the window
// has found. Tests of the protocol, the procedure and the Program commands
// build on it.
//
//     class MyTest : public ProgrammerTest {};                     // plain tests
//     class MyTable : public ProgrammerFixture<::testing::TestWithParam<Case>> {};
//
// SetUp connects; a test that wants to do it differently overrides SetUp and
// calls Start() or Connect() itself. TearDown asserts that the programmer saw
// no protocol violation unless the test set AllowViolations.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testing/SeededBytes.h"
#include "platform/os/Os.h"
#include "programmer/BramvikForm.h"
#include "programmer/DevReader.h"
#include "testing/SimHidBus.h"
#include "testing/SimKvmProgrammer.h"
#include "testing/SimMessageLoop.h"
#include "testing/TempDir.h"

template <class Base = ::testing::Test>
class ProgrammerFixture : public Base {
protected:
    void SetUp() override { Connect(); }

    void TearDown() override
    {
        if (kvm && !AllowViolations) {
            EXPECT_TRUE(kvm->Violations().empty()) << "first violation: " << kvm->Violations().front();
        }
        form.reset();
        os::SetVersionQuery({});
        FDir.reset();
    }

    // The window, created and shown (its first activation scans at once);
    // the programmer is plugged in before unless plugKvm is false.
    TMainForm& Start(bool plugKvm = true)
    {
        // A fixed version keeps the window's size the same on every machine.
        os::SetVersionQuery([](os::OSVersionInfo& v) {
            v.dwMajorVersion = 6;
            return true;
        });
        if (plugKvm) bus.Plug(kvm);
        form = CreateBramvikMainForm(app, bus);
        form->ShowForm();
        return *form;
    }

    // Start, then let the countdown find the programmer.
    void Connect()
    {
        Start();
        ASSERT_TRUE(loop.RunUntil([this] { return form->Connected(); }, 5000)) << "the programmer was not found";
        loop.RunFor(10);
        ASSERT_NE(form->Device(), nullptr);
        ASSERT_EQ(form->Device()->SerialNumber(), kvm->Info.SerialNumber);
    }

    // --- What the window shows
    std::vector<std::string> Log() const
    {
        std::vector<std::string> out;
        for (const auto& l : form->HistoryListBox->Lines()) out.push_back(l.Text);
        return out;
    }
    // The log lines added since a mark taken with LogMark().
    std::size_t LogMark() const { return form->HistoryListBox->Lines().size(); }
    std::vector<std::string> LogSince(std::size_t mark) const
    {
        std::vector<std::string> all = Log();
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(mark, all.size())), all.end());
    }
    std::string Status() const { return form->StatusLabel->Caption(); }
    TColor StatusColor() const { return form->StatusLabel->FontColor(); }
    std::string Panel(int i) const { return form->ProgStatusBar->PanelText(i); }

    // --- Image files, in a private folder of this test, removed afterwards
    std::string WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        return Dir().Write(name, bytes);
    }
    // A path in the test's folder where no file is.
    std::string MissingFile(const std::string& name = "missing.bin") { return Dir().In(name); }

    static std::vector<std::uint8_t> RandomBytes(std::size_t n, std::uint32_t seed) { return SeededBytes(n, seed); }

    // Made on first use, so that the many tests that need no file make no folder.
    const TempDir& Dir()
    {
        if (!FDir) FDir.emplace("bramvik-test");
        return *FDir;
    }

    SimMessageLoop loop;
    SimHidBus bus{loop};
    TApplication app{loop};
    std::shared_ptr<SimKvmProgrammer> kvm = std::make_shared<SimKvmProgrammer>("A1B2C3");
    std::unique_ptr<TMainForm> form;
    bool AllowViolations = false;

private:
    std::optional<TempDir> FDir;
};

using ProgrammerTest = ProgrammerFixture<>;
