// What a replaced file keeps of the old one's access: its ACL and extended
// attributes, and, where these cannot be given, permission bits that allow
// no more than the old ACL did.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

namespace zrk_tm_temp {

// Gives the file open at `fd` the permission bits (`old` is of the file at
// `old_path`), ACL and extended attributes of the file at `old_path`.
// Attributes the system keeps to itself or the file system cannot hold
// are left out, as cp --preserve=all leaves them; an ACL that cannot be
// given leaves permission bits that grant nothing it did not. Returns 0, or
// the error number of setting the permission bits.
int give_access_of(const std::string& old_path, const struct stat& old, int fd);

// The permission bits `mode` of a file with the access ACL `acl` (the
// kernel's system.posix_acl_access value) narrowed to what the owning group
// may do under it: the group bits of such a file are the ACL's mask, which
// also bounds the named users and groups, not the group's own entry. `mode`
// itself when `acl` is not such a value.
mode_t mode_within_acl(mode_t mode, std::string_view acl);

}  // namespace zrk_tm_temp
