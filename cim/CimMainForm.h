#pragma once
// The CIM utility's window: the programmer's window module with the CIM
// profile and a one-strip form. What the profile decides (no reply wait, no
// Auto start, no run to break) TMainForm's operations read from it; only the
// operations that behave differently beyond that are replaced here.

#include "programmer/DevReader.h"

class TCimMainForm : public TMainForm {
public:
    TCimMainForm(TApplication& app, HidBackend& backend);

    void InitTitle() override;
    void FormCreate(TObject* Sender) override;
    bool FindProgrammer() override;
    void EnableProgramButtons() override;
    void DisableProgramButtons() override;
    void ArrangeLayout(int productId) override;
    void InProgButtonClick(TObject* Sender) override;
};
