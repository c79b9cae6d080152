#pragma once
// What passes between the kernel and a shared folder's session, read and written here so that two answers
// can be adjusted on the way out: the reply to the kernel's opening request takes over the clearing of
// set-user-ID bits and capabilities (which the folder never keeps), so the kernel stops asking for
// security.capability before every write; and the reply to a request whose path named an entry by
// another name than its own (its short name, another case) is given no time in the kernel's caches.

#include <sys/types.h>
#include <sys/uio.h>

namespace devices {

// The session's reads and writes of its /dev/fuse descriptor; a request's reply is written by the thread
// that read it.
ssize_t ReadRequest(int fd, void* buffer, size_t size, void* userdata);
ssize_t WriteReply(int fd, struct iovec* pieces, int count, void* userdata);

// Called while a request is served, on its thread: its reply is not to be cached by the kernel.
void AnswerUncached();

} // namespace devices
