#pragma once
#include <functional>
#include <string>

#include "platform/vcl/Controls.h"

// The open-file dialog. Execute runs modally through the installed
// presenter (the Qt dialog in the programs, a script in tests) and returns
// true on OK with FileName holding the chosen file.
class TOpenDialog : public TComponent {
public:
    using TComponent::TComponent;

    std::string DefaultExt;
    std::string Filter;  // "description|pattern"
    std::string InitialDir;
    std::string FileName;

    using Presenter = std::function<bool(TOpenDialog&)>;
    // Shared by every dialog of the program.
    static void SetPresenter(Presenter p);

    bool Execute();
};
