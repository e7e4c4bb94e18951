/*
 * Puts the window on a simulated bus and loop, and works out how many blocks an image takes.
 */
#include "bench/SimWorld.h"

#include "platform/os/Os.h"
#include "programmer/BramvikForm.h"
#include "programmer/Protocol.h"

SimWorld::SimWorld(std::shared_ptr<SimKvmProgrammer> kvm) : Kvm(std::move(kvm))
{
    // The window's size does not depend on the machine's kernel.
    os::SetVersionQuery([](os::OSVersionInfo& v) {
        v.dwMajorVersion = 6;
        return true;
    });
    // A null programmer leaves the bus empty, so Connect then has nothing to find.
    if (Kvm) Bus.Plug(Kvm);
    Form = CreateBramvikMainForm(App, Bus);
}

SimWorld::~SimWorld()
{
    Form.reset();
    os::SetVersionQuery({});
}

bool SimWorld::Connect()
{
    Form->ShowForm();
    if (!Loop.RunUntil([this] { return Form->Connected(); }, 10000)) return false;
    Loop.RunFor(10);
    return Form->Device() != nullptr;
}

int BlockCount(std::int64_t imageSize)
{
    if (imageSize < FirstBlockImageBytes) return 1;
    const std::int64_t rest = imageSize - FirstBlockImageBytes;
    // With 48 bytes in block 0 and 56 in the others, 160 bytes leave a rest of 112 and give 1 + 2
    // = 3 blocks; 161 bytes give 4.
    return static_cast<int>(1 + rest / BlockDataLength + (rest % BlockDataLength ? 1 : 0));
}
