// The device root of the process: chosen once from DEVICE_ROOT (or the per-user default), replaceable by
// SetDeviceRoot. Its layout, and the folders of the handheld's image in its store, are made the first time a
// root is used, by whichever process uses it first.

#include "kernel/DeviceRoot.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>

namespace kernel {
namespace {

struct RootState {
    std::mutex lock;
    std::filesystem::path root;
    bool chosen = false;
};

// The folders that the handheld's image holds from the start: the shell's special folders
// (SHGetSpecialFolderPath) and those above them. Programs and the install step find them there with the
// case the handheld gives them, whichever program made the device root.
const char16_t* const kImageFolders[] = {
    u"\\Windows\\Start Menu\\Programs",
    u"\\Windows\\Favorites",
    u"\\Windows\\StartUp",
    u"\\Windows\\Recent",
    u"\\Windows\\Desktop",
    u"\\Windows\\Fonts",
    u"\\My Documents",
    u"\\Program Files",
};

RootState& State() {
    static RootState* state = new RootState; // never destroyed: used by handles closed at exit
    return *state;
}

std::filesystem::path Absolute(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return (error ? path : absolute).lexically_normal();
}

void MakeLayout(const std::filesystem::path& root) {
    std::error_code ignored;
    std::filesystem::create_directories(root / "store", ignored);
    std::filesystem::create_directories(root / "run", ignored);
}

// In the store of the process's root, each image folder and the folders above it that are missing, matched
// to what the store has as every device path is.
void MakeImageFolders() {
    std::error_code ignored;
    for (const std::u16string path : kImageFolders) {
        for (size_t at = path.find(u'\\', 1);; at = path.find(u'\\', at + 1)) {
            const std::u16string folder = path.substr(0, at);
            if (std::optional<std::filesystem::path> host = DeviceToHostPath(folder.c_str(), nullptr))
                std::filesystem::create_directory(*host, ignored);
            if (at == std::u16string::npos)
                break;
        }
    }
}

std::filesystem::path DefaultRoot() {
    const char* fromEnvironment = std::getenv("DEVICE_ROOT");
    if (fromEnvironment != nullptr && fromEnvironment[0] != 0)
        return Absolute(fromEnvironment);
    return std::filesystem::path("/tmp") / ("ferrovane-device-" + std::to_string(::getuid()));
}

} // namespace

std::filesystem::path DeviceRoot() {
    RootState& state = State();
    std::filesystem::path root;
    {
        std::lock_guard guard(state.lock);
        if (state.chosen)
            return state.root;
        state.root = DefaultRoot();
        MakeLayout(state.root);
        state.chosen = true;
        root = state.root;
    }
    MakeImageFolders();
    return root;
}

std::filesystem::path ObjectStoreFolder() {
    return DeviceRoot() / "store";
}

std::filesystem::path RuntimeFolder() {
    return DeviceRoot() / "run";
}

void SetDeviceRoot(const std::filesystem::path& root) {
    std::filesystem::path absolute = Absolute(root);
    MakeLayout(absolute);
    RootState& state = State();
    {
        std::lock_guard guard(state.lock);
        state.root = absolute;
        state.chosen = true;
        // Child processes inherit the environment, so they open the same device.
        ::setenv("DEVICE_ROOT", absolute.c_str(), 1);
    }
    MakeImageFolders();
}

} // namespace kernel
