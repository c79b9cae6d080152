// The kernel's side of a shared folder's session: requests read and replies written as the kernel's FUSE
// protocol lays them out.

#include "FolderExportWire.h"

#include <linux/fuse.h>
#include <unistd.h>

#include <cstring>

namespace devices {
namespace {

// The request that this thread of the session serves.
struct Serving {
    uint64_t unique = 0;
    uint32_t opcode = 0;
    bool uncached = false;
    uint32_t offered = 0; // the kernel's flags, on its opening request
};
thread_local Serving t_serving;

// A reply's one piece of arguments, copied so that it can be changed, then written.
template <typename Reply, typename Change>
ssize_t WriteChanged(int fd, struct iovec* pieces, int count, Change change) {
    if (count != 2 || pieces[1].iov_len < sizeof(Reply))
        return ::writev(fd, pieces, count);
    unsigned char copy[sizeof(fuse_entry_out) + sizeof(fuse_open_out) + sizeof(fuse_init_out)];
    if (pieces[1].iov_len > sizeof copy)
        return ::writev(fd, pieces, count);
    std::memcpy(copy, pieces[1].iov_base, pieces[1].iov_len);
    Reply reply;
    std::memcpy(&reply, copy, sizeof reply);
    change(reply);
    std::memcpy(copy, &reply, sizeof reply);
    struct iovec changed[2] = {pieces[0], {copy, pieces[1].iov_len}};
    return ::writev(fd, changed, 2);
}

} // namespace

ssize_t ReadRequest(int fd, void* buffer, size_t size, void*) {
    const ssize_t done = ::read(fd, buffer, size);
    if (done >= static_cast<ssize_t>(sizeof(fuse_in_header))) {
        fuse_in_header header;
        std::memcpy(&header, buffer, sizeof header);
        t_serving = Serving{header.unique, header.opcode, false, 0};
        if (header.opcode == FUSE_INIT &&
            done >= static_cast<ssize_t>(sizeof header + sizeof(fuse_init_in))) {
            fuse_init_in init;
            std::memcpy(&init, static_cast<const char*>(buffer) + sizeof header, sizeof init);
            t_serving.offered = init.flags;
        }
    }
    return done;
}

ssize_t WriteReply(int fd, struct iovec* pieces, int count, void*) {
    fuse_out_header header{};
    if (count < 1 || pieces[0].iov_len < sizeof header)
        return ::writev(fd, pieces, count);
    std::memcpy(&header, pieces[0].iov_base, sizeof header);
    if (header.unique == 0 || header.unique != t_serving.unique || header.error != 0)
        return ::writev(fd, pieces, count);
    switch (t_serving.opcode) {
    case FUSE_INIT:
        // The folder keeps no set-user-ID bits and no capabilities: nothing for a write to clear.
        if ((t_serving.offered & FUSE_HANDLE_KILLPRIV_V2) == 0)
            break;
        return WriteChanged<fuse_init_out>(
            fd, pieces, count, [](fuse_init_out& init) { init.flags |= FUSE_HANDLE_KILLPRIV_V2; });
    case FUSE_LOOKUP:
    case FUSE_CREATE:
    case FUSE_MKDIR:
    case FUSE_MKNOD:
        if (!t_serving.uncached)
            break;
        return WriteChanged<fuse_entry_out>(fd, pieces, count, [](fuse_entry_out& entry) {
            entry.entry_valid = entry.entry_valid_nsec = 0;
            entry.attr_valid = entry.attr_valid_nsec = 0;
        });
    case FUSE_GETATTR:
    case FUSE_SETATTR:
        if (!t_serving.uncached)
            break;
        return WriteChanged<fuse_attr_out>(fd, pieces, count, [](fuse_attr_out& attributes) {
            attributes.attr_valid = attributes.attr_valid_nsec = 0;
        });
    default:
        break;
    }
    return ::writev(fd, pieces, count);
}

void AnswerUncached() {
    t_serving.uncached = true;
}

} // namespace devices
