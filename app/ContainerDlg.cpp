#include "ContainerDlg.h"

#include <memory>

#include "AutoMountList.h"
#include "ContainerLimits.h"
#include "ContainerTexts.h"
#include "ContainerTrailer.h"
#include "FileDialog.h"
#include "MessageBox.h"
#include "MountFolder.h"
#include "ProgramSkin.h"
#include "Resource.h"
#include "crt/Crt.h"
#include "devices/DeviceManager.h"
#include "kernel/Kernel.h"
#include "kernel/Scoped.h"
#include "shell/FullScreen.h"
#include "user/MessageBox.h"
#include "user/System.h"

BEGIN_MESSAGE_MAP(Container_Dlg, CXDialog)
ON_COMMAND(IDC_CONTAINER_EXECUTE, OnExecute)
ON_COMMAND(IDC_CONTAINER_BROWSE, OnBrowse)
ON_COMMAND(IDC_CONTAINER_BACK, OnBack)
END_MESSAGE_MAP()

namespace {

constexpr WCHAR kExtension[] = u".fvc";
constexpr int kExtensionLength = 4;
constexpr DWORD kMountWait = 3000;
constexpr int kMinPassword = 8;

// A container keeps no name (it mounts under the disk's own) or one that can be a folder.
bool IsStoredFolderName(const CString& name) {
    return name.IsEmpty() || IsFolderName(name);
}

} // namespace

Container_Dlg::Container_Dlg(CWnd* parent) : CXDialog(IDD_CONTAINER, parent) {}

void Container_Dlg::DoDataExchange(CDataExchange* pDX) {
    CXDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_CONTAINER_PATH, m_pathEdit);
    DDX_Control(pDX, IDC_CONTAINER_SIZE, m_sizeEdit);
    DDX_Control(pDX, IDC_CONTAINER_PASSWORD, m_passwordEdit);
    DDX_Control(pDX, IDC_CONTAINER_FOLDER, m_folderEdit);
    DDX_Control(pDX, IDC_CONTAINER_SPIN, m_sizeSpin);
}

BOOL Container_Dlg::OnInitDialog() {
    CXDialog::OnInitDialog();
    SetWindowPos(nullptr, 20, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SHFullScreen(m_hWnd, SHFS_SHOWSIPBUTTON);
    m_operation = OperationOfFlags();
    SetTitle();
    ShowWindow(SW_HIDE);
    ExecuteOperation();
    SHFullScreen(m_hWnd, SHFS_HIDESIPBUTTON);
    // Whatever the worker did not end itself ends here; the first end result stands.
    if (m_record.status != 0)
        EndDialog(IDCANCEL);
    SHFullScreen(m_hWnd, SHFS_HIDESIPBUTTON);
    return TRUE;
}

Container_Dlg::Operation Container_Dlg::OperationOfFlags() const {
    if (m_resizeFlag)
        return Operation::Resize;
    if (m_changePasswordFlag || m_changePasswordFlag2)
        return Operation::ChangePassword;
    if (m_prefilledFlag)
        return m_openFlag ? Operation::OpenRecord : Operation::CreateRecord;
    return m_openFlag ? Operation::Open : Operation::Create;
}

// The title follows the first password-change flag alone: a change asked by the second flag is titled, and
// readied, as the open or create its record was filled for.
void Container_Dlg::SetTitle() {
    if (m_resizeFlag) {
        SetWindowText(u"Resize container");
    } else if (m_changePasswordFlag) {
        SetWindowText(u"Change container password");
    } else if (!m_prefilledFlag) {
        SetWindowText(m_openFlag ? u"Open container" : u"Create container");
        SHFullScreen(m_hWnd, SHFS_SHOWSIPBUTTON);
        m_record.status = -1;
    }
}

void Container_Dlg::OnExecute() {
    ExecuteOperation();
}

void Container_Dlg::OnBrowse() {
    CPocketFileDialog chooser(this);
    chooser.Browse(u"Choose file: ", u"Ferrovane Containers(*.fvc)|*.fvc|All files(*.*)|*.*||", u"\\");
    m_pathEdit.SetWindowText(chooser.GetPathName());
    SHFullScreen(m_hWnd, SHFS_SHOWSIPBUTTON);
}

void Container_Dlg::OnBack() {
    SHFullScreen(m_hWnd, SHFS_HIDESIPBUTTON);
    m_openFlag = 0;
    EndDialog(0);
}

void Container_Dlg::Refuse(LPCWSTR text) {
    ShowText(this, text);
    m_record.status = -1;
}

void Container_Dlg::ExecuteOperation() {
    m_record.status = -1;
    ShowWaitCursor();
    switch (m_operation) {
    case Operation::Resize:
        Resize();
        break;
    case Operation::ChangePassword:
        ChangePassword();
        break;
    case Operation::Create:
    case Operation::Open:
    case Operation::CreateRecord:
    case Operation::OpenRecord:
        CreateOrOpen();
        break;
    }
    ShowArrowCursor();
}

CString Container_Dlg::InputRefusal() const {
    if (m_path.IsEmpty())
        return kTextNoPath;
    if (m_operation == Operation::Create) {
        if (m_folder.IsEmpty())
            return kTextNoFolder;
        // A name that can never be a folder would be listed and mounted with no folder to show for it.
        if (!IsFolderName(m_folder))
            return m_folder.GetLength() > kLongestFolderName ? kTextFolderTooLong : kTextBadFolder;
        if (PathExists(m_folder))
            return kTextFolderExists;
        // Counts compare as unsigned: a negative count is a huge one.
        const uint64_t count = static_cast<uint64_t>(m_sizeCount);
        const uint64_t bytes = SizeInBytes(count, m_sizeUnit);
        uint64_t freeBytes = 0;
        if (StoreFreeBytes(&freeBytes) && bytes > freeBytes)
            return NotEnoughMemoryText(freeBytes);
        if (m_sizeUnit == kKb && count < kMinKb)
            return kTextTooSmall;
        if (m_sizeUnit == kKb && count > kMaxKb)
            return kTextTooBig;
        if (m_sizeUnit == kMb && count > kMaxMb)
            return kTextTooBig;
        // No size would ask the driver to open rather than create; the record's size field caps the rest.
        if (bytes == 0)
            return kTextTooSmall;
        if (bytes > kMaxContainerSize)
            return kTextTooBig;
        if (m_password.IsEmpty())
            return kTextShortPassword;
    }
    if (m_password.GetLength() < kMinPassword)
        return kTextShortPassword;
    // The record's fields hold 259 units: longer texts are refused rather than cut into other names.
    if (m_path.GetLength() + (m_operation == Operation::Open ? 0 : kExtensionLength) > kMaxText)
        return kTextPathTooLong;
    if (m_password.GetLength() > kMaxText)
        return kTextLongPassword;
    return CString();
}

bool Container_Dlg::CheckInput() {
    const CString refusal = InputRefusal();
    if (refusal.IsEmpty())
        return true;
    Refuse(refusal);
    return false;
}

bool Container_Dlg::ReadFolderFromTrailer(CONTAINER_PARAMS& local) {
    const kernel::ScopedHandle file(
        CreateFileW(local.containerPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.IsOpen()) {
        Refuse(kTextCannotOpen);
        return false;
    }
    // A file too short for a trailer reads as an empty name; the driver then refuses it.
    CONTAINER_TRAILER trailer{};
    const bool read = ReadAt(file.Get(), -static_cast<LONG>(kTrailerSize), FILE_END, &trailer, kTrailerSize);

    uint8_t name[kNameBlockSize] = {};
    bool passwordRight = false;
    if (read) {
        const AesKeySchedule schedule = DataKeyDecryption(local.password, trailer.keyBlock);
        DecryptBlocks(&schedule, trailer.nameBlock, name, kNameBlockSize);
        uint8_t first[16] = {};
        passwordRight =
            ReadAt(file.Get(), 0, FILE_BEGIN, first, sizeof first) && CheckPassword(&schedule, first);
    }
    m_folder = NameBlockText(name);
    CopyStringW(local.folderName, kContainerTextUnits, m_folder);
    // A wrong password garbles the name: the driver tells that. The right one names the folder for good.
    if (passwordRight && !IsStoredFolderName(m_folder)) {
        Refuse(kTextBadStoredFolder);
        return false;
    }
    return true;
}

void Container_Dlg::CreateOrOpen() {
    const bool prefilled = m_operation == Operation::CreateRecord || m_operation == Operation::OpenRecord;
    const bool open = m_operation == Operation::Open || m_operation == Operation::OpenRecord;
    m_trailerPending = false;
    CONTAINER_PARAMS local{};
    if (prefilled) {
        local = m_record;
    } else {
        if (!CheckInput())
            return;
        CString path = m_path;
        if (!open)
            path += kExtension;
        CopyStringW(local.containerPath, kContainerTextUnits, path);
        CopyStringW(local.password, kContainerTextUnits, m_password);
    }
    local.status = MOUNT_OK;

    if (open) {
        local.size = 0;
        if (!prefilled && !ReadFolderFromTrailer(local))
            return;
        if (prefilled && !IsStoredFolderName(FieldText(local.folderName)))
            return Refuse(kTextBadStoredFolder);
    } else {
        if (!prefilled)
            CopyStringW(local.folderName, kContainerTextUnits, m_folder);
        // The entry is listed before the driver is asked to create the file; a list that cannot be opened
        // is passed over.
        automount::AppendEntry(local.containerPath, local.folderName);
        local.size = static_cast<uint32_t>(m_sizeCount) * static_cast<uint32_t>(m_sizeUnit);
    }

    ShowWaitCursor();
    auto probe = std::make_unique<CMountFolderProbe>(local.folderName);
    HANDLE device = ActivateDeviceEx(kDriverKey, nullptr, 0, &local);
    DWORD error = GetLastError();
    bool trailerPending = false;
    if (!open && device != nullptr) {
        // The new disk is partitioned and formatted by now: let it go, write the trailer, open it.
        Sleep(kMountWait);
        ShowArrowCursor();
        if (!ReleaseHeldMount(device)) {
            // Held by host programs beyond the wait: it stays the container's mount, and what is stored
            // there is kept by the trailer written when it is unmounted.
            trailerPending = true;
        } else {
            device = nullptr;
            local.size = 0;
            if (!WriteNewTrailer(local)) {
                local.status = MOUNT_WRITE_FAILED;
                error = GetLastError();
            } else {
                Sleep(kMountWait);
                probe = std::make_unique<CMountFolderProbe>(local.folderName);
                device = ActivateDeviceEx(kDriverKey, nullptr, 0, &local);
                error = GetLastError();
            }
        }
    }

    m_record.status = local.status;
    if (local.status == MOUNT_OK && (error != 0 || device == nullptr)) {
        // The driver was never reached: nothing is mounted and no driver status was decided.
        if (device != nullptr)
            DeactivateDevice(device);
        m_record.status = -1;
        ShowError(kBoxNoDriver, error);
        EndDialog(IDCANCEL);
        return;
    }
    if (local.status == MOUNT_OK) {
        Sleep(kMountWait);
        // Whether the folder came up changes nothing: the mount stands either way.
        m_mountFolder = probe->MountedFolder();
        ShowText(this, kTextMounted);
        m_record = local;
        m_device = device;
        m_trailerPending = trailerPending;
    } else {
        if (local.status == MOUNT_OPEN_FAILED) {
            m_record = local;
            m_device = device;
        }
        ReportActivation(local.status, error);
    }
    ShowArrowCursor();
    EndDialog(local.status != MOUNT_OK ? IDCANCEL : IDOK);
}

void Container_Dlg::ReportActivation(int32_t status, DWORD error) {
    switch (status) {
    case MOUNT_OK:
        ShowError(kBoxNoDriver, error);
        break;
    case MOUNT_FILE_MISSING:
        ShowText(this, kTextMissing);
        break;
    case MOUNT_CREATE_FAILED:
        ShowError(kBoxCreateFailed, error);
        break;
    case MOUNT_WRITE_FAILED:
        ShowError(kBoxWriteFailed, error);
        break;
    case MOUNT_OPEN_FAILED:
        ShowError(kBoxOpenFailed, error);
        break;
    case MOUNT_MAPPING_FAILED:
        ShowError(kBoxMappingFailed, error);
        break;
    case MOUNT_BAD_PASSWORD:
        ShowText(this, kTextBadPassword);
        break;
    default:
        ShowArrowCursor();
        MessageBoxF(MB_ICONHAND, kBoxUndefined, status, static_cast<int>(error),
                    static_cast<LPCWSTR>(SystemErrorText(error)));
        break;
    }
}

void Container_Dlg::ChangePassword() {
    if (m_oldPassword != FieldText(m_record.password))
        return Refuse(kTextWrongPassword);
    if (m_newPassword != m_confirmPassword)
        return Refuse(kTextConfirm);
    if (m_newPassword.GetLength() < kMinPassword)
        return Refuse(kTextShortPassword);
    if (m_newPassword.GetLength() > kMaxText)
        return Refuse(kTextLongPassword);
    WCHAR newPassword[kContainerTextUnits] = {};
    CopyStringW(newPassword, kContainerTextUnits, m_newPassword);
    const Rewrite rewrite = ChangeContainerPassword(newPassword);
    if (rewrite == Rewrite::Refused) {
        m_record.status = -1;
        return;
    }
    RemountAfterRewrite(rewrite, kTextPasswordChanged);
}

bool Container_Dlg::UnmountForRewrite() {
    if (m_device == nullptr)
        return true;
    if (!DeactivateDevice(m_device)) {
        ShowError(kBoxUnmountFailed, GetLastError());
        return false;
    }
    m_device = nullptr;
    // A container whose first mount was held gets its trailer now, before its file is rewritten.
    if (m_trailerPending) {
        m_trailerPending = false;
        WritePendingTrailer(m_record);
    }
    return true;
}

void Container_Dlg::RemountAfterRewrite(Rewrite rewrite, LPCWSTR doneText) {
    // Size 0 opens the container: any other size would have the driver create it anew.
    m_record.size = 0;
    m_record.status = MOUNT_OK;
    ShowWaitCursor();
    const CMountFolderProbe probe(m_record.folderName);
    m_device = ActivateDeviceEx(kDriverKey, nullptr, 0, &m_record);
    const DWORD error = GetLastError();
    Sleep(kMountWait);
    m_mountFolder = probe.MountedFolder();
    ShowArrowCursor();
    if (m_device == nullptr) {
        const int32_t status = m_record.status;
        if (status == MOUNT_OK)
            m_record.status = -1;
        ReportActivation(status, error);
        EndDialog(IDCANCEL);
        return;
    }
    if (rewrite == Rewrite::Done)
        ShowText(this, doneText);
    EndDialog(IDOK);
}

Container_Dlg::Rewrite Container_Dlg::ChangeContainerPassword(LPCWSTR newPassword) {
    if (!UnmountForRewrite())
        return Rewrite::Refused;
    DWORD error = 0;
    switch (RewrapDataKey(m_record, newPassword, &error)) {
    case KeyRewrap::OpenFailed:
        ShowError(kBoxOpenFailed, error);
        return Rewrite::Failed;
    case KeyRewrap::WrongPassword:
        ShowText(this, kTextWrongPassword);
        return Rewrite::Failed;
    case KeyRewrap::WriteFailed:
        ShowError(kBoxWriteFailed, error);
        return Rewrite::Failed;
    case KeyRewrap::Done:
        break;
    }
    CopyStringW(m_record.password, kContainerTextUnits, newPassword);
    return Rewrite::Done;
}
