#pragma once
// Message_Box: the program's own message box, a skinned dialog ("skin\messagebox.xml") with one OK button
// or a Yes and a No button, and ShowMessage, the one way to show it; beside it MessageBoxF, the platform's
// box for failures that carry a platform error.

#include "XDialog.h"
#include "classlib/Geometry.h"
#include "classlib/String.h"
#include "crt/Types.h"

class Message_Box : public CXDialog {
    DECLARE_DYNAMIC(Message_Box)
public:
    explicit Message_Box(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;

    // Set before the run. The box shows the text but does not own it.
    bool m_yesNo = false;
    LPCWSTR m_text = nullptr;

protected:
    afx_msg void OnAccept();
    afx_msg void OnDecline();
    afx_msg LRESULT OnSettingChange(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    // Where the box stood once it was set up.
    CRect m_windowRect;
};

// Shows the text in a modal box, with Yes and No when yesNo is set, else with OK; FALSE when the user
// declined (No, or the box was cancelled), TRUE otherwise. The owner is not used: the box has no parent.
BOOL ShowMessage(CWnd* owner, LPCWSTR text, BOOL yesNo = FALSE);

// ShowMessage with OK only, the arrow cursor put back first.
void ShowText(CWnd* owner, LPCWSTR text);

// Formats with the wide printf rules into 1024 units (longer texts are cut) and shows the platform's
// message box without owner, captioned "FerrovaneEx", with MB_SETFOREGROUND | MB_TOPMOST added.
int MessageBoxF(UINT flags, LPCWSTR format, ...);

// The platform's text for an error number; empty when it has none.
CString SystemErrorText(DWORD error);

// A platform error in the program's box, the error number and its text filled in after the format's
// other arguments.
void ShowError(LPCWSTR format, DWORD error);
