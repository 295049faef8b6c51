// POSIX access lists, read and removed through the file's own descriptor
// (the system.posix_acl_access attribute; no library needed).
#pragma once

// Whether the open file `fd` carries an access list beyond its mode: any
// entry for a named user or group, or a mask. A list that cannot be read
// (other than on a file system without lists) counts as one. `fd` may be an
// O_PATH descriptor: it is then read through /proc.
bool HasExtendedAccessList(int fd);

// Removes the access list of the file `fd` (open for writing); whether it
// has none now.
bool RemoveAccessList(int fd);
