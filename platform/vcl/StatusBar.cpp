/*
 * Updates status bar panels and a progress bar's range and position, reporting changes through
 * Changed.
 */
#include "platform/vcl/StatusBar.h"

void TStatusBar::AddPanel(const std::string& text, int width, TAlignment alignment)
{
    FPanels.push_back({text, width, alignment});
    Changed(TProp::Panels);
}

void TStatusBar::SetPanelText(int i, const std::string& text)
{
    auto& p = FPanels.at(i);
    // Unchanged text returns early, so repeating a status costs no notification.
    if (p.Text == text) return;
    p.Text = text;
    Changed(TProp::Panels);
}

void TProgressBar::SetMin(int v)
{
    FMin = v;
    if (FPosition < FMin) FPosition = FMin;
    Changed(TProp::Progress);
}

void TProgressBar::SetMax(int v)
{
    FMax = v;
    if (FPosition > FMax) FPosition = FMax;
    Changed(TProp::Progress);
}

void TProgressBar::SetPosition(int v)
{
    if (v < FMin) v = FMin;
    if (v > FMax) v = FMax;
    FPosition = v;
    Changed(TProp::Progress);
}

void TProgressBar::StepIt()
{
    int p = FPosition + FStep;
    // The overshoot is kept: with range 0 to 100, position 95 and step 10, the sum 105 becomes 5.
    if (p > FMax) p = FMin + (p - FMax);  // starts over, as the system control does
    FPosition = p;
    Changed(TProp::Progress);
}
