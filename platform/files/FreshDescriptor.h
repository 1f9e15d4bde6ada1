#pragma once

// Some FUSE drivers keep a position of their own for each open file and place a request by it: fusefat
// puts a read or write that lies before where the descriptor's last request ended, in the same cluster,
// at that end less the offset asked for. A write that goes back (a zip header filled in) lands
// elsewhere in the file, and a read that goes back gives zeros or fails ("Operation not permitted"). On
// such disks (InUseMark::mayLocksGoUnseen tells them apart) a request that goes back is made through a
// descriptor opened afresh, whose driver position is the start of the file; one that goes on from the
// last request's end is placed right.

// A new descriptor of the very file `fd` holds (opened through /proc, not by a name that may now give
// another), with `flags` and close-on-exec; -1 with errno set where it cannot be opened.
int openAfresh(int fd, int flags) noexcept;
