// Which system errors say that the storage itself fails a write.
#pragma once

namespace platform {

/// True when error (an errno) says that the storage takes no more writes: a full disk or quota, a
/// file too large, a file system mounted read-only, a failing device.
bool isStorageError(int error);

} // namespace platform
