/*
 * Answers open-file dialogs from a queue: while the object lives, each opening is recorded and
 * takes the oldest answer, and an opening with an empty queue aborts the process.
 */
#include "testing/ScriptedOpenDialog.h"

#include <cstdio>
#include <cstdlib>

#include "platform/vcl/Dialogs.h"

ScriptedOpenDialog::ScriptedOpenDialog()
{
    TOpenDialog::SetPresenter([this](TOpenDialog& dlg) { return Present(dlg); });
}

ScriptedOpenDialog::~ScriptedOpenDialog()
{
    // The installed lambda captures this, so it must not outlast the object.
    TOpenDialog::SetPresenter({});
}

void ScriptedOpenDialog::Ok(std::string fileName)
{
    FAnswers.push_back({true, std::move(fileName)});
}

void ScriptedOpenDialog::Cancel()
{
    FAnswers.push_back({false, {}});
}

bool ScriptedOpenDialog::Present(TOpenDialog& dlg)
{
    // Recorded before the answer is applied, so FileName is the caller's preset.
    FOpenings.push_back({dlg.DefaultExt, dlg.Filter, dlg.InitialDir, dlg.FileName});
    if (FAnswers.empty()) {
        // A test that opens a dialog it did not script would wait for a user.
        std::fprintf(stderr, "ScriptedOpenDialog: opened with no answer queued\n");
        std::abort();
    }
    Answer a = std::move(FAnswers.front());
    FAnswers.pop_front();
    if (a.Ok) dlg.FileName = a.FileName;
    return a.Ok;
}
