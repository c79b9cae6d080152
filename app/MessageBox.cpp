#include "MessageBox.h"

#include <cstdarg>
#include <memory>

#include "ProgramSkin.h"
#include "Resource.h"
#include "crt/Crt.h"
#include "kernel/Kernel.h"
#include "user/MessageBox.h"

IMPLEMENT_DYNAMIC(Message_Box, CXDialog)

BEGIN_MESSAGE_MAP(Message_Box, CXDialog)
ON_COMMAND(IDC_MESSAGE_ACCEPT, OnAccept)
ON_COMMAND(IDC_MESSAGE_OK, OnAccept)
ON_COMMAND(IDC_MESSAGE_YES, OnAccept)
ON_COMMAND(IDC_MESSAGE_NO, OnDecline)
ON_MESSAGE(WM_SETTINGCHANGE, OnSettingChange)
END_MESSAGE_MAP()

Message_Box::Message_Box(CWnd* parent) : CXDialog(IDD_MESSAGE_BOX, parent) {}

BOOL Message_Box::OnInitDialog() {
    CXDialog::OnInitDialog();
    if (!LoadSkin(ProgramSkinPath(u"messagebox.xml")))
        return FALSE;
    if (m_yesNo) {
        if (CWnd* ok = GetDlgItem(IDC_MESSAGE_OK))
            ok->ShowWindow(SW_HIDE);
    } else {
        if (CWnd* yes = GetDlgItem(IDC_MESSAGE_YES))
            yes->ShowWindow(SW_HIDE);
        if (CWnd* no = GetDlgItem(IDC_MESSAGE_NO))
            no->ShowWindow(SW_HIDE);
    }
    SetDlgItemText(IDC_MESSAGE_TEXT, m_text != nullptr ? m_text : u"");
    GetWindowRect(&m_windowRect);
    return TRUE;
}

void Message_Box::OnAccept() {
    EndDialog(IDOK);
}

void Message_Box::OnDecline() {
    EndDialog(IDCANCEL);
}

LRESULT Message_Box::OnSettingChange(WPARAM, LPARAM) {
    ReturnToRect(this, m_windowRect);
    return 0;
}

BOOL ShowMessage(CWnd*, LPCWSTR text, BOOL yesNo) {
    auto box = std::make_unique<Message_Box>();
    box->m_text = text;
    box->m_yesNo = yesNo != FALSE;
    return box->DoModal() == IDCANCEL ? FALSE : TRUE;
}

void ShowText(CWnd* owner, LPCWSTR text) {
    ShowArrowCursor();
    ShowMessage(owner, text, FALSE);
}

int MessageBoxF(UINT flags, LPCWSTR format, ...) {
    WCHAR text[1024];
    va_list args;
    va_start(args, format);
    _vsnwprintf(text, sizeof text / sizeof text[0], format, args);
    va_end(args);
    return MessageBoxW(nullptr, text, u"FerrovaneEx", flags | MB_SETFOREGROUND | MB_TOPMOST);
}

CString SystemErrorText(DWORD error) {
    LPWSTR text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                       FORMAT_MESSAGE_FROM_SYSTEM,
                   nullptr, error, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    CString result = text != nullptr ? CString(text) : CString();
    LocalFree(text);
    return result;
}

void ShowError(LPCWSTR format, DWORD error) {
    ShowArrowCursor();
    MessageBoxF(MB_ICONHAND, format, static_cast<int>(error), static_cast<LPCWSTR>(SystemErrorText(error)));
}
