#pragma once
// The open-file dialog in tests: answers queued by the test, and a record of
// what the dialog held each time it opened.

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

class TOpenDialog;

class ScriptedOpenDialog {
public:
    // What the dialog held when it opened.
    struct Opening {
        std::string DefaultExt;
        std::string Filter;
        std::string InitialDir;
        std::string FileName;
    };

    // Installs itself as the presenter of every open dialog until destroyed.
    ScriptedOpenDialog();
    ~ScriptedOpenDialog();
    ScriptedOpenDialog(const ScriptedOpenDialog&) = delete;
    ScriptedOpenDialog& operator=(const ScriptedOpenDialog&) = delete;

    // The next opening is closed with OK and this name as the chosen file.
    void Ok(std::string fileName);
    // The next opening is cancelled.
    void Cancel();

    const std::vector<Opening>& Openings() const { return FOpenings; }
    std::size_t Unanswered() const { return FAnswers.size(); }

private:
    struct Answer {
        bool Ok = false;
        std::string FileName;
    };
    bool Present(TOpenDialog& dlg);

    std::deque<Answer> FAnswers;
    std::vector<Opening> FOpenings;
};
