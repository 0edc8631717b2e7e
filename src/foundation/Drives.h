// Drives: the private c: folder and the mounted file systems of /proc/self/mounts as drive
// letters D: to Z:, each letter kept for its mount point while the process runs.
#pragma once

// Reads the mount table again and gives every new mount point the next free letter in the drive
// table of PathMapping.
void refreshMountedDrives();
