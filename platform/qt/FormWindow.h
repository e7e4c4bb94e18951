#pragma once
// The top-level window of a form's view: its client area holds the controls;
// the frame's doings (activation, the close box, resizing) go to the view.

#include <QWidget>

class FormView;

class FormWindow : public QWidget {
public:
    explicit FormWindow(FormView& view);

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    FormView& FView;
};
