#include "platform/qt/FormView.h"

#include <algorithm>
#include <unordered_map>

#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWidget>

#include "platform/qt/ControlView.h"
#include "platform/qt/FormWindow.h"
#include "platform/qt/QtMessageLoop.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/MessageLoop.h"

namespace {

std::unordered_map<const TForm*, FormView*>& Views()
{
    static std::unordered_map<const TForm*, FormView*> views;
    return views;
}

// The forms were laid out for an 8-point sans font: 11 pixels to the em and
// 13 pixels from one line to the next at 96 pixels per inch. A sans font of
// that pixel size gives the same line height, whatever the screen's density.
QFont WindowFont()
{
    QFont f(QStringLiteral("Sans Serif"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(11);
    return f;
}

// The form's colours (green, blue and red status texts, the lamps) were
// chosen for a light window: a dark desktop theme must not put them on a
// dark ground. Every role is set, so the desktop's palette reaches nothing.
QPalette LightPalette()
{
    const QColor window(0xEF, 0xEF, 0xEF);
    QPalette p(window, window);
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = g == QPalette::Disabled;
        p.setColor(g, QPalette::Window, window);
        p.setColor(g, QPalette::Button, window);
        p.setColor(g, QPalette::Base, off ? window : QColor(Qt::white));
        p.setColor(g, QPalette::AlternateBase, QColor(0xF7, 0xF7, 0xF7));
        p.setColor(g, QPalette::WindowText, off ? QColor(0xA0, 0xA0, 0xA0) : QColor(Qt::black));
        p.setColor(g, QPalette::Text, off ? QColor(0xA0, 0xA0, 0xA0) : QColor(Qt::black));
        p.setColor(g, QPalette::ButtonText, off ? QColor(0xA0, 0xA0, 0xA0) : QColor(Qt::black));
        p.setColor(g, QPalette::PlaceholderText, QColor(0x80, 0x80, 0x80));
        p.setColor(g, QPalette::BrightText, QColor(Qt::white));
        p.setColor(g, QPalette::Highlight, off ? QColor(0x91, 0x91, 0x91) : QColor(0x30, 0x8C, 0xC6));
        p.setColor(g, QPalette::HighlightedText, QColor(Qt::white));
        p.setColor(g, QPalette::Link, QColor(0x00, 0x00, 0xFF));
        p.setColor(g, QPalette::LinkVisited, QColor(0xFF, 0x00, 0xFF));
        p.setColor(g, QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xDC));
        p.setColor(g, QPalette::ToolTipText, QColor(Qt::black));
        p.setColor(g, QPalette::Light, QColor(Qt::white));
        p.setColor(g, QPalette::Midlight, QColor(0xCA, 0xCA, 0xCA));
        p.setColor(g, QPalette::Mid, QColor(0xB8, 0xB8, 0xB8));
        p.setColor(g, QPalette::Dark, QColor(0x9F, 0x9F, 0x9F));
        p.setColor(g, QPalette::Shadow, QColor(0x76, 0x76, 0x76));
    }
    return p;
}

}  // namespace

// Owned by the form, and made after all its controls, so that the form frees
// it (and with it the view) first, while the controls still exist.
class FormViewAnchor : public TComponent {
public:
    FormViewAnchor(TForm& form, FormView* view) : TComponent(&form, "FormView"), FView(view) {}
    ~FormViewAnchor() override { delete FView; }

private:
    FormView* FView;
};

FormView& FormView::Attach(TForm& form)
{
    if (FormView* v = Of(form)) return *v;
    auto* v = new FormView(form);
    new FormViewAnchor(form, v);
    v->Build();
    return *v;
}

FormView* FormView::Of(const TForm& form)
{
    auto it = Views().find(&form);
    return it == Views().end() ? nullptr : it->second;
}

FormView::FormView(TForm& form) : FForm(form)
{
    Views()[&form] = this;
    // What FormCreate added to the design size is frame, not client area.
    const int enlargement = form.DesignWidth() > 0 ? std::max(0, form.Width() - form.DesignWidth()) : 0;
    FFrameWidth = TForm::FrameWidth + enlargement;
    FFrameHeight = TForm::FrameHeight + enlargement;
}

FormView::~FormView()
{
    // The form itself is being freed (only its controls are whole still), so
    // nothing of it is touched here but the controls' hooks.
    FDetached = true;
    Views().erase(&FForm);
    for (auto& v : FControls) v->Control().ViewHook = nullptr;
    // The widgets go first: their lambdas refer to the control views.
    delete FWindow;
    FWindow = nullptr;
    FControls.clear();
}

QWidget* FormView::Window() const
{
    return FWindow;
}

QWidget* FormView::WidgetOf(const TControl& control) const
{
    for (auto& v : FControls)
        if (&v->Control() == &control) return v->Widget();
    return nullptr;
}

void FormView::Build()
{
    FWindow = new FormWindow(*this);
    FWindow->setFont(WindowFont());
    FWindow->setPalette(LightPalette());
    FWindow->setWindowTitle(QString::fromStdString(FForm.Caption()));
    FForm.ViewHook = [this](TControl&, TProp p) { OnFormChanged(static_cast<int>(p)); };
    ApplyFormSize();

    // Children of group boxes go into their box's widget; a box comes first
    // in the form description, but nothing here relies on that.
    std::unordered_map<const TControl*, ControlView*> made;
    std::vector<TControl*> waiting = FForm.Controls();
    for (bool progress = true; progress && !waiting.empty();) {
        progress = false;
        std::vector<TControl*> later;
        for (TControl* c : waiting) {
            QWidget* parent = FWindow;
            if (c->Parent() && c->Parent() != &FForm) {
                auto it = made.find(c->Parent());
                if (it == made.end()) {
                    later.push_back(c);
                    continue;
                }
                parent = it->second->Widget();
            }
            progress = true;
            auto v = MakeControlView(*this, *c, parent);
            if (!v) continue;
            ControlView* raw = v.get();
            made[c] = raw;
            c->ViewHook = [raw](TControl&, TProp p) { raw->Update(p); };
            FControls.push_back(std::move(v));
        }
        waiting.swap(later);
    }
    for (auto& v : FControls) v->Refresh();
    ApplyTabOrder();
}

void FormView::ApplyTabOrder()
{
    std::vector<ControlView*> order;
    for (auto& v : FControls)
        if (v->Control().TabOrder() >= 0) order.push_back(v.get());
    std::stable_sort(order.begin(), order.end(),
                     [](ControlView* a, ControlView* b) { return a->Control().TabOrder() < b->Control().TabOrder(); });
    for (std::size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1]->Widget(), order[i]->Widget());
}

void FormView::ApplyFormSize()
{
    FApplyingSize = true;
    FWindow->resize(std::max(0, FForm.Width() - FFrameWidth), std::max(0, FForm.Height() - FFrameHeight));
    FApplyingSize = false;
    for (auto& v : FControls)
        if (v->Control().Align() == TAlign::alBottom) Place(*v);
}

void FormView::OnFormChanged(int prop)
{
    switch (static_cast<TProp>(prop)) {
    case TProp::Caption:
        FWindow->setWindowTitle(QString::fromStdString(FForm.Caption()));
        break;
    case TProp::Geometry:
        // While the user's own resizing is being written to the model, the
        // window already has its size.
        if (!FTakingUserSize) ApplyFormSize();
        break;
    case TProp::Enabled:
        FWindow->setEnabled(FForm.Enabled());
        break;
    case TProp::Visible:
        if (!FForm.Visible())
            FWindow->hide();
        else if (FShown)
            FWindow->show();
        break;
    default:
        break;
    }
}

void FormView::Place(ControlView& view)
{
    TControl& c = view.Control();
    QWidget* w = view.Widget();
    if (c.Align() == TAlign::alBottom && c.Parent() == &FForm) {
        // Docked to the bottom of the real client area, which need not be the
        // one the model computes from its design frame.
        const int h = c.Height();
        w->setGeometry(0, FWindow->height() - h, FWindow->width(), h);
        return;
    }
    w->setGeometry(c.Left(), c.Top(), c.Width(), c.Height());
}

void FormView::KeepFocusFrom(QWidget* widget)
{
    QWidget* focus = FWindow->focusWidget();
    if (!focus || focus == FWindow || (focus != widget && !widget->isAncestorOf(focus))) return;
    FFocusKeptFrom = focus;
    FWindow->setFocus(Qt::OtherFocusReason);
}

void FormView::GiveFocusBack(QWidget* widget)
{
    QWidget* kept = FFocusKeptFrom;
    if (!kept || (kept != widget && !widget->isAncestorOf(kept))) return;
    // Tabbing or clicking elsewhere meanwhile was the user's choice.
    QWidget* focus = FWindow->focusWidget();
    if (focus && focus != FWindow) {
        FFocusKeptFrom = nullptr;
        return;
    }
    // A hidden or still disabled one waits for its own enabling.
    if (!kept->isEnabled() || !kept->isVisibleTo(FWindow)) return;
    FFocusKeptFrom = nullptr;
    kept->setFocus(Qt::OtherFocusReason);
}

void FormView::Show()
{
    if (!FShown) {
        FShown = true;
        // Opened centred on the screen, frame included.
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            FWindow->move(area.x() + std::max(0, (area.width() - FForm.Width()) / 2),
                          area.y() + std::max(0, (area.height() - FForm.Height()) / 2));
        }
    }
    FWindow->show();
    FWindow->raise();
    FWindow->activateWindow();
}

void FormView::Input(const std::function<void()>& fn)
{
    if (FDetached) return;
    if (auto* qt = dynamic_cast<QtMessageLoop*>(&FForm.Loop()))
        qt->DispatchInput(fn);
    else
        FForm.Loop().Dispatch(fn);
}

void FormView::ClientResized()
{
    if (FDetached) return;
    for (auto& v : FControls)
        if (v->Control().Align() == TAlign::alBottom) Place(*v);
    if (FApplyingSize || !FShown) return;
    // The user resized the window: the model holds the outer size.
    const int w = FWindow->width() + FFrameWidth;
    const int h = FWindow->height() + FFrameHeight;
    if (w == FForm.Width() && h == FForm.Height()) return;
    Input([this, w, h] {
        FTakingUserSize = true;
        struct Reset {
            bool& Flag;
            ~Reset() { Flag = false; }
        } reset{FTakingUserSize};
        FForm.SetWidth(w);
        FForm.SetHeight(h);
    });
}

void FormView::Activated()
{
    if (FShown) Input([this] { FForm.Activate(); });
}

void FormView::CloseRequested()
{
    Input([this] { FForm.Close(); });
}
