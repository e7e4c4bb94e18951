#pragma once
// Building blocks of the form descriptions: both programs' windows are made
// of the same kinds of components bound to the same window module.

#include <memory>

#include "programmer/DevReader.h"

namespace formparts {

template <class T>
T* Make(TMainForm& f, TControl* parent, const char* name, int l, int t, int w, int h)
{
    T* c = new T(&f, name, parent ? parent : &f);
    c->SetBounds(l, t, w, h);
    return c;
}

template <class M>
TNotifyEvent On(TMainForm* f, M m)
{
    return TNotifyEvent::Bind(f, m);
}

// A lamp's accessible name says what its picture means; every shown lamp
// starts gray, idle.
TImage* MakeLamp(TMainForm& f, TControl* parent, const char* name, int l, int t, int size, const TBitmap& pic,
                 bool visible = true, const char* meaning = "idle");
TCheckBox* MakeCheck(TMainForm& f, TControl* parent, const char* name, const char* caption, int l, int t, int w);
TButton* MakeButton(TMainForm& f, TControl* parent, const char* name, const char* caption, int l, int t, int w);
// A disabled 1000 ms timer bound to its handler.
TTimer* MakeTimer(TMainForm& f, const char* name, void (TMainForm::*handler)(TObject*));

// The components both windows carry with the same values and bindings: the
// HID controller (left loading until FinishLoading), the countdown and reply
// timers, the hidden device list, the log's popup menu, the lamp sources,
// the status bar's panels and the window's own events.
void MakeHidController(TMainForm& f);
void MakeLogMenu(TMainForm& f, bool clearFileListBound);
void MakeLampSources(TMainForm& f, int left, int top);
void AddStatusPanels(TStatusBar& bar);
void BindFormEvents(TMainForm& f);
void FinishLoading(TMainForm& f);

// The program's start: the instance is MainForm from the moment it exists,
// then its form description loads and FormCreate runs.
std::unique_ptr<TMainForm> LoadMainForm(std::unique_ptr<TMainForm> form, void (*build)(TMainForm&));
// Runs the message loop until the main window closes, then releases it.
int RunMainForm(TApplication& app, std::unique_ptr<TMainForm> form);

}  // namespace formparts
