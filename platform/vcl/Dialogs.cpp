/*
 * Execute passes the dialog to the one shared presenter and returns false while none is set.
 */
#include "platform/vcl/Dialogs.h"

namespace {
TOpenDialog::Presenter& ThePresenter()
{
    static TOpenDialog::Presenter p;
    return p;
}
}  // namespace

void TOpenDialog::SetPresenter(Presenter p)
{
    ThePresenter() = std::move(p);
}

bool TOpenDialog::Execute()
{
    auto& p = ThePresenter();
    return p ? p(*this) : false;
}
