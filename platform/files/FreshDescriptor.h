#pragma once

// On some FUSE disks a request that goes back in a file must go through a descriptor opened afresh.
// fusefat keeps a position of its own for each open file and misplaces a read or write that lies before
// the end of that descriptor's last request in the same cluster: a zip header filled in lands elsewhere,
// and a read gives zeros or fails ("Operation not permitted"). A new descriptor starts at the beginning
// of the file, so it places the request right. InUseMark::mayLocksGoUnseen tells the disks that may do
// this.

// A new descriptor of the very file `fd` holds (opened through /proc, not by a name that may now give
// another), with `flags` and close-on-exec; -1 with errno set where it cannot be opened.
int openAfresh(int fd, int flags) noexcept;
