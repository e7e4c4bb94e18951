#pragma once
// The CIM utility's window: the programmer's window module with the CIM
// profile and a one-strip form. Only the operations that behave differently
// here are replaced; everything else is TMainForm's own.

#include "programmer/DevReader.h"

class TCimMainForm : public TMainForm {
public:
    TCimMainForm(TApplication& app, HidBackend& backend);

    void InitTitle() override;
    void FormCreate(TObject* Sender) override;
    void HidCtlDeviceChange(TObject* Sender) override;
    void HidCtlRemoval(TJvHidDevice* HidDev) override;
    void CheckTargetTimerTimer(TObject* Sender) override;
    bool FindProgrammer() override;
    int SendCommand(std::uint8_t target, std::uint8_t cmd, std::uint8_t expected, const std::string& startText,
                    const std::string& doneText) override;
    void EnableProgramButtons() override;
    void DisableProgramButtons() override;
    void ArrangeLayout(int productId) override;
    void InProgButtonClick(TObject* Sender) override;
};
