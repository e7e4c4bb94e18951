// The image and status bar widgets.

#include "platform/qt/PictureWidgets.h"

#include <algorithm>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QStyle>

QImage ToQImage(const TBitmap& b)
{
    if (b.Empty() || b.Width <= 0 || b.Height <= 0) return QImage();
    const std::size_t w = static_cast<std::size_t>(b.Width);
    if (b.Pixels.size() < w * static_cast<std::size_t>(b.Height)) return QImage();
    const std::uint32_t background = b.Pixels[(static_cast<std::size_t>(b.Height) - 1) * w];
    QImage img(b.Width, b.Height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < b.Height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < b.Width; ++x) {
            const std::uint32_t rgb = b.Pixels[static_cast<std::size_t>(y) * w + x];
            row[x] = rgb == background ? 0u : 0xFF000000u | rgb;
        }
    }
    return img;
}

void ElidedLabel::SetText(const QString& text)
{
    setText(text);
    UpdateToolTip();
}

QRect ElidedLabel::TextRect() const
{
    // Where QLabel puts a plain text: the contents less margin and indent.
    QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    int m = indent();
    if (m < 0 && frameWidth() > 0) m = fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - margin();
    if (m > 0) {
        const Qt::Alignment a = QStyle::visualAlignment(layoutDirection(), alignment());
        if (a & Qt::AlignLeft) r.setLeft(r.left() + m);
        if (a & Qt::AlignRight) r.setRight(r.right() - m);
    }
    return r;
}

QString ElidedLabel::ShownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(0, TextRect().width()));
}

void ElidedLabel::UpdateToolTip()
{
    const QString shown = ShownText();
    setToolTip(shown == text() ? QString() : text());
}

void ElidedLabel::paintEvent(QPaintEvent* e)
{
    const QString shown = ShownText();
    if (shown == text()) return QLabel::paintEvent(e);
    QFrame::paintEvent(e);
    QPainter p(this);
    const Qt::Alignment a = QStyle::visualAlignment(layoutDirection(), alignment());
    style()->drawItemText(&p, TextRect(), static_cast<int>(a), palette(), isEnabled(), shown, foregroundRole());
}

void ElidedLabel::resizeEvent(QResizeEvent* e)
{
    QLabel::resizeEvent(e);
    UpdateToolTip();
}

void ElidedLabel::changeEvent(QEvent* e)
{
    QLabel::changeEvent(e);
    if (e->type() == QEvent::FontChange) UpdateToolTip();
}

namespace {

QAccessibleInterface* PictureAccessible(const QString&, QObject* object)
{
    auto* w = dynamic_cast<PictureWidget*>(object);
    return w ? new QAccessibleWidget(w, QAccessible::Graphic) : nullptr;
}

}  // namespace

PictureWidget::PictureWidget(QWidget* parent) : QWidget(parent)
{
    [[maybe_unused]] static const bool installed = (QAccessible::installFactory(&PictureAccessible), true);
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
    while (FLabels.size() > panels.size()) {
        delete FLabels.back();
        FLabels.pop_back();
    }
    while (FLabels.size() < panels.size()) {
        auto* l = new ElidedLabel(this);
        l->setTextFormat(Qt::PlainText);
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        l->setIndent(3);
        l->show();
        FLabels.push_back(l);
    }
    FPanels = panels;
    for (std::size_t i = 0; i < panels.size(); ++i) {
        Qt::Alignment h = Qt::AlignLeft;
        if (panels[i].Alignment == TAlignment::taCenter) h = Qt::AlignHCenter;
        if (panels[i].Alignment == TAlignment::taRightJustify) h = Qt::AlignRight;
        FLabels[i]->setAlignment(h | Qt::AlignVCenter);
        FLabels[i]->SetText(QString::fromStdString(panels[i].Text));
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
        const int w = last ? std::max(0, width() - x) : FPanels[i].Width;
        FLabels[i]->setGeometry(x, top, w, h);
        FLabels[i]->UpdateToolTip();
        x += w + 2;
    }
}
