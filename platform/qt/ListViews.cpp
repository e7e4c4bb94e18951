// List boxes (the log) and editable combo boxes (the file boxes).

#include <climits>

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include "platform/qt/ControlView.h"
#include "platform/vcl/Lists.h"
#include "platform/vcl/Menus.h"

namespace {

QString ToQt(const std::string& s)
{
    return QString::fromStdString(s);
}

// One line per entry, 16 pixels high, as the log was laid out for.
class LineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(16);
        return s;
    }
};

class ListBoxView : public ControlView, public QObject {
public:
    ListBoxView(FormView& form, TListBox& box, QWidget* parent) : ControlView(form, box, new QListWidget(parent)), FBox(box)
    {
        auto* w = List();
        w->setSelectionMode(QAbstractItemView::SingleSelection);
        w->setUniformItemSizes(true);
        w->setItemDelegate(new LineDelegate(w));
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        FViewport = w->viewport();
        FViewport->installEventFilter(this);
        // The selection, not the focus cursor: tabbing into the list picks no line.
        QObject::connect(w, &QListWidget::itemSelectionChanged, w, [this] {
            if (Mirroring()) return;
            const QList<QListWidgetItem*> selected = List()->selectedItems();
            const int row = selected.isEmpty() ? -1 : List()->row(selected.first());
            Input([this, row] {
                FBox.SetItemIndex(row);
                FBox.Click();
            });
        });
        QObject::connect(w, &QWidget::customContextMenuRequested, w, [this](const QPoint& pos) { Popup(pos); });
    }

    void Update(TProp p) override
    {
        if (p == TProp::Items) return SyncLines();
        if (p == TProp::ItemIndex) return SyncSelection();
        ControlView::Update(p);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // Compared with the pointer kept, not asked of the list: the viewport
        // still sends events while it is destroyed, after the list has
        // ceased to be a QListWidget.
        if (watched != FViewport) return false;
        if (e->type() == QEvent::MouseButtonDblClick) {
            Input([this] { FBox.DblClick(); });
            return true;
        }
        // A right click opens the menu and leaves the selection where it is.
        if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::RightButton)
            return true;
        return false;
    }

private:
    QListWidget* List() const { return static_cast<QListWidget*>(Widget()); }

    void SyncLines()
    {
        MirrorScope mirror(*this);
        auto* w = List();
        const auto& lines = FBox.Lines();
        // Lines only ever come at the end or all go at once; anything else
        // is shown afresh.
        const int shown = w->count();
        bool prefix = shown <= static_cast<int>(lines.size());
        if (prefix && shown > 0) prefix = w->item(shown - 1)->text() == ToQt(lines[shown - 1].Text);
        if (!prefix) {
            w->clear();
            for (const auto& line : lines) w->addItem(ToQt(line.Text));
        } else {
            for (std::size_t i = shown; i < lines.size(); ++i) w->addItem(ToQt(lines[i].Text));
        }
        SyncSelection();
    }

    void SyncSelection()
    {
        MirrorScope mirror(*this);
        auto* w = List();
        const int i = FBox.ItemIndex();
        if (i < 0 || i >= w->count()) {
            w->setCurrentRow(-1, QItemSelectionModel::Clear);
            return;
        }
        w->setCurrentRow(i, QItemSelectionModel::ClearAndSelect);
        w->scrollToItem(w->item(i));
    }

    void Popup(const QPoint& pos)
    {
        TPopupMenu* menu = FBox.PopupMenu();
        if (!menu || menu->Items().empty()) return;
        QMenu popup(List());
        for (TMenuItem* item : menu->Items()) {
            QAction* a = popup.addAction(ToQt(item->Caption()));
            a->setData(QVariant::fromValue(static_cast<void*>(item)));
        }
        QAction* chosen = popup.exec(List()->viewport()->mapToGlobal(pos));
        if (!chosen) return;
        auto* item = static_cast<TMenuItem*>(chosen->data().value<void*>());
        Input([item] { item->Click(); });
    }

    TListBox& FBox;
    QObject* FViewport = nullptr;
};

class ComboBoxView : public ControlView {
public:
    ComboBoxView(FormView& form, TComboBox& box, QWidget* parent) : ControlView(form, box, new QComboBox(parent)), FBox(box)
    {
        auto* w = Combo();
        w->setEditable(true);
        // The list is the program's: a typed name is never added to it, Enter
        // picks no entry, nothing completes the text and its length is free.
        w->setInsertPolicy(QComboBox::NoInsert);
        w->setDuplicatesEnabled(true);
        w->setCompleter(nullptr);
        w->lineEdit()->setMaxLength(INT_MAX);
        QObject::connect(w, &QComboBox::editTextChanged, w, [this](const QString& text) {
            if (Mirroring()) return;
            Input([this, t = text.toStdString()] { FBox.SetText(t); });
        });
        QObject::connect(w, &QComboBox::activated, w, [this](int index) {
            if (Mirroring()) return;
            Input([this, index] { FBox.SetItemIndex(index); });
        });
    }

    void Update(TProp p) override
    {
        switch (p) {
        case TProp::Items:
            SyncItems();
            break;
        case TProp::ItemIndex:
            SyncIndex();
            break;
        case TProp::Text:
            SyncText();
            break;
        default:
            ControlView::Update(p);
        }
    }

protected:
    // The edit is what takes the focus, so it carries the row's name too.
    void SetAccessibleName(const std::string& name) override
    {
        ControlView::SetAccessibleName(name);
        Combo()->lineEdit()->setAccessibleName(ToQt(name));
    }

private:
    QComboBox* Combo() const { return static_cast<QComboBox*>(Widget()); }

    void SyncItems()
    {
        MirrorScope mirror(*this);
        auto* w = Combo();
        w->clear();
        for (const auto& item : FBox.Items()) w->addItem(ToQt(item));
        SyncIndex();
    }

    void SyncIndex()
    {
        MirrorScope mirror(*this);
        auto* w = Combo();
        if (w->currentIndex() != FBox.ItemIndex()) w->setCurrentIndex(FBox.ItemIndex());
        SyncText();
    }

    void SyncText()
    {
        MirrorScope mirror(*this);
        auto* w = Combo();
        const QString text = ToQt(FBox.Text());
        if (w->currentText() != text) w->setEditText(text);
    }

    TComboBox& FBox;
};

}  // namespace

std::unique_ptr<ControlView> MakeListView(FormView& form, TControl& control, QWidget* parent)
{
    if (auto* c = dynamic_cast<TListBox*>(&control)) return std::make_unique<ListBoxView>(form, *c, parent);
    if (auto* c = dynamic_cast<TComboBox*>(&control)) return std::make_unique<ComboBoxView>(form, *c, parent);
    return nullptr;
}
