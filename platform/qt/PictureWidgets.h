#pragma once
// The widgets the toolkit lacks: an image that shows a bitmap (stretched to
// its size or not), a label that cuts a text too long for it short, and a
// status bar of panels with fixed widths.

#include <string>
#include <vector>

#include <QImage>
#include <QLabel>
#include <QWidget>

#include "platform/vcl/StatusBar.h"
#include "platform/vcl/Graphics.h"

// A 24-bit bitmap of the models as a Qt image, the colour of its bottom-left
// pixel (the background of the lamp artwork) transparent, as the framework
// shows a transparent image: no light square around a lamp.
QImage ToQImage(const TBitmap& bitmap);

// A plain-text label whose text, when too long for it, is drawn cut short
// with "…" and shown whole as its tooltip; a text that fits is drawn as any
// label draws it. text() is always the whole text, which is also what a
// screen reader reads.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    void SetText(const QString& text);
    // The text as drawn.
    QString ShownText() const;
    // The tooltip after the width changed where no resize event comes yet
    // (a widget not shown).
    void UpdateToolTip();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    QRect TextRect() const;
};

// A screen reader sees it as a graphic, named by its control's accessible
// name (the lamps' state).
class PictureWidget : public QWidget {
public:
    explicit PictureWidget(QWidget* parent);
    void SetPicture(const QImage& picture, bool stretch);
    const QImage& Picture() const { return FPicture; }
    bool Stretched() const { return FStretch; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QImage FPicture;
    bool FStretch = false;
};

class StatusBarWidget : public QWidget {
public:
    struct Panel {
        std::string Text;
        int Width = 50;
        TAlignment Alignment = TAlignment::taLeftJustify;
    };

    explicit StatusBarWidget(QWidget* parent);
    void SetPanels(const std::vector<Panel>& panels);
    int PanelCount() const { return static_cast<int>(FLabels.size()); }
    QString PanelText(int i) const;
    // Where a panel sits in the bar.
    QRect PanelRect(int i) const;
    ElidedLabel* PanelLabel(int i) const { return FLabels.at(i); }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void LayoutPanels();
    std::vector<Panel> FPanels;
    std::vector<ElidedLabel*> FLabels;
};
