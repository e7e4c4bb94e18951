// The image and status bar widgets.

#include "platform/qt/PictureWidgets.h"

#include <algorithm>

#include <QFrame>
#include <QLabel>
#include <QPainter>

QImage ToQImage(const TBitmap& b)
{
    // A null image stands for "no picture"; paintEvent then draws nothing.
    if (b.Empty() || b.Width <= 0 || b.Height <= 0) return QImage();
    QImage img(b.Width, b.Height, QImage::Format_RGB32);
    for (int y = 0; y < b.Height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        // Pixels lie row by row from the top: in a bitmap 32 wide, x 5 of row 2 is index 69. The
        // index is widened before multiplying so that it can't overflow int. The top byte is set
        // because Format_RGB32 expects it to be 0xFF; the colour bits go in unswapped, so 0x0000FF
        // is blue here, unlike in a TColor.
        for (int x = 0; x < b.Width; ++x) row[x] = 0xFF000000u | b.Pixels[static_cast<std::size_t>(y) * b.Width + x];
    }
    return img;
}

void PictureWidget::SetPicture(const QImage& picture, bool stretch)
{
    FPicture = picture;
    FStretch = stretch;
    update();
}

void PictureWidget::paintEvent(QPaintEvent*)
{
    if (FPicture.isNull()) return;
    QPainter p(this);
    if (FStretch && FPicture.size() != size()) {
        // A 16-pixel lamp shows the 32-pixel ball scaled down, edges smoothed.
        p.drawImage(rect(), FPicture.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    } else {
        // Drawn at its own size from the top left corner; whatever exceeds the widget is cut off.
        p.drawImage(QPoint(0, 0), FPicture);
    }
}

StatusBarWidget::StatusBarWidget(QWidget* parent) : QWidget(parent) {}

void StatusBarWidget::SetPanels(const std::vector<Panel>& panels)
{
    // Labels are reused and only the difference is deleted or created. A deleted label also leaves
    // its Qt parent, so it isn't freed twice.
    while (FLabels.size() > panels.size()) {
        delete FLabels.back();
        FLabels.pop_back();
    }
    while (FLabels.size() < panels.size()) {
        auto* l = new QLabel(this);
        // Keeps panel text that looks like markup from being rendered as rich text.
        l->setTextFormat(Qt::PlainText);
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        l->setIndent(3);
        // A child added to a parent already on screen stays hidden until it is shown.
        l->show();
        FLabels.push_back(l);
    }
    // LayoutPanels reads FPanels by label index, so both lists must have equal length before it
    // runs.
    FPanels = panels;
    for (std::size_t i = 0; i < panels.size(); ++i) {
        FLabels[i]->setText(QString::fromStdString(panels[i].Text));
        Qt::Alignment h = Qt::AlignLeft;
        if (panels[i].Alignment == TAlignment::taCenter) h = Qt::AlignHCenter;
        if (panels[i].Alignment == TAlignment::taRightJustify) h = Qt::AlignRight;
        FLabels[i]->setAlignment(h | Qt::AlignVCenter);
    }
    LayoutPanels();
}

QString StatusBarWidget::PanelText(int i) const
{
    return i >= 0 && i < static_cast<int>(FLabels.size()) ? FLabels[i]->text() : QString();
}

QRect StatusBarWidget::PanelRect(int i) const
{
    return i >= 0 && i < static_cast<int>(FLabels.size()) ? FLabels[i]->geometry() : QRect();
}

void StatusBarWidget::resizeEvent(QResizeEvent*)
{
    LayoutPanels();
}

void StatusBarWidget::LayoutPanels()
{
    // Panels side by side at their widths, two pixels apart; the last one
    // reaches the right end of the bar whatever its width.
    const int top = 2;
    const int h = std::max(0, height() - top);
    int x = 0;
    for (std::size_t i = 0; i < FLabels.size(); ++i) {
        const bool last = i + 1 == FLabels.size();
        // In a bar 200 wide, panels of 50, 60 and 40 start at 0, 52 and 114, and the last gets 86
        // instead of 40. If the earlier ones already pass the right end, its width is 0.
        const int w = last ? std::max(0, width() - x) : FPanels[i].Width;
        FLabels[i]->setGeometry(x, top, w, h);
        x += w + 2;
    }
}
