/*
 * Declares a status bar made of text panels and a progress bar whose setters keep the position
 * within its range. Both pass their changes on through the control's Changed.
 */
#pragma once
#include <string>
#include <vector>

#include "platform/vcl/Controls.h"

enum class TAlignment { taLeftJustify, taCenter, taRightJustify };

class TStatusBar : public TControl {
public:
    using TControl::TControl;

    struct Panel {
        std::string Text;
        int Width = 50;
        TAlignment Alignment = TAlignment::taLeftJustify;
    };

    void AddPanel(const std::string& text, int width, TAlignment alignment);
    int PanelCount() const { return static_cast<int>(FPanels.size()); }
    // Panels are numbered from 0 in the order they were added; an index outside that range throws
    // std::out_of_range.
    const Panel& Panels(int i) const { return FPanels.at(i); }
    const std::string& PanelText(int i) const { return FPanels.at(i).Text; }
    void SetPanelText(int i, const std::string& text);

private:
    std::vector<Panel> FPanels;
};

class TProgressBar : public TControl {
public:
    using TControl::TControl;

    int Min() const { return FMin; }
    int Max() const { return FMax; }
    int Position() const { return FPosition; }
    int Step() const { return FStep; }
    void SetMin(int v);
    void SetMax(int v);
    void SetPosition(int v);
    // Reports no change, since a new step moves nothing until the next StepIt.
    void SetStep(int v) { FStep = v; }
    // Advances by Step, wrapping to Min past Max as the framework does.
    void StepIt();

private:
    int FMin = 0, FMax = 100, FPosition = 0, FStep = 1;
};
