#pragma once
// The widgets the toolkit lacks: an image that shows a bitmap (stretched to
// its size or not) and a status bar of panels with fixed widths.

#include <string>
#include <vector>

#include <QImage>
#include <QWidget>

#include "platform/vcl/StatusBar.h"
#include "platform/vcl/Graphics.h"

class QLabel;

// A 24-bit bitmap of the models as a Qt image.
QImage ToQImage(const TBitmap& bitmap);

class PictureWidget : public QWidget {
public:
    using QWidget::QWidget;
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
    QLabel* PanelLabel(int i) const { return FLabels.at(i); }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void LayoutPanels();
    std::vector<Panel> FPanels;
    std::vector<QLabel*> FLabels;
};
