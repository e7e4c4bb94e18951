// Images (the lamps), the progress bar and the status bar.

#include <QProgressBar>

#include <vector>

#include "platform/qt/ControlView.h"
#include "platform/qt/PictureWidgets.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StatusBar.h"

namespace {

class ImageView : public ControlView {
public:
    ImageView(FormView& form, TImage& image, QWidget* parent) : ControlView(form, image, new PictureWidget(parent)) {}

    void Update(TProp p) override
    {
        // Changes other than the picture are the base class's to mirror; the other two views
        // divide the work the same way.
        if (p != TProp::Picture) return ControlView::Update(p);
        auto& image = static_cast<TImage&>(Control());
        // The cast holds because the constructor made this very widget. ToQImage copies the
        // pixels, so the widget can repaint later without going back to the model.
        static_cast<PictureWidget*>(Widget())->SetPicture(ToQImage(image.Picture()), image.Stretch());
    }
};

class ProgressBarView : public ControlView {
public:
    ProgressBarView(FormView& form, TProgressBar& bar, QWidget* parent) : ControlView(form, bar, new QProgressBar(parent))
    {
        static_cast<QProgressBar*>(Widget())->setTextVisible(false);
    }

    void Update(TProp p) override
    {
        if (p != TProp::Progress) return ControlView::Update(p);
        auto& bar = static_cast<TProgressBar&>(Control());
        auto* w = static_cast<QProgressBar*>(Widget());
        // The range goes first because QProgressBar ignores a value outside its current range:
        // moving from 0..10 to 0..100 with position 50 would otherwise leave the bar where it was.
        // A range of 0..0 makes Qt show a busy indicator.
        w->setRange(bar.Min(), bar.Max());
        w->setValue(bar.Position());
    }
};

class StatusBarView : public ControlView {
public:
    StatusBarView(FormView& form, TStatusBar& bar, QWidget* parent) : ControlView(form, bar, new StatusBarWidget(parent)) {}

    void Update(TProp p) override
    {
        if (p != TProp::Panels) return ControlView::Update(p);
        auto& bar = static_cast<TStatusBar&>(Control());
        // The whole list is rebuilt for a change in any panel, since TProp::Panels doesn't say
        // which one changed.
        std::vector<StatusBarWidget::Panel> panels;
        for (int i = 0; i < bar.PanelCount(); ++i) {
            const auto& m = bar.Panels(i);
            panels.push_back({m.Text, m.Width, m.Alignment});
        }
        static_cast<StatusBarWidget*>(Widget())->SetPanels(panels);
    }
};

}  // namespace

// Picks the view by the control's dynamic type and hands ownership to the caller. A control of any
// other type gives null, so the result must be tested before use.
std::unique_ptr<ControlView> MakePictureView(FormView& form, TControl& control, QWidget* parent)
{
    if (auto* c = dynamic_cast<TImage*>(&control)) return std::make_unique<ImageView>(form, *c, parent);
    if (auto* c = dynamic_cast<TProgressBar*>(&control)) return std::make_unique<ProgressBarView>(form, *c, parent);
    if (auto* c = dynamic_cast<TStatusBar*>(&control)) return std::make_unique<StatusBarView>(form, *c, parent);
    return nullptr;
}
