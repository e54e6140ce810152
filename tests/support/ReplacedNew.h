// For test programs that watch or refuse the process's allocations.
// ReplacedNew.cpp replaces the program's global operator new and delete,
// which a library loaded into an ELF program shares (a Windows DLL keeps its
// own), and asks the program's watchAllocation before every allocation.
#pragma once

#include <cstddef>

// Defined by the test program; throws std::bad_alloc to refuse a block.
void watchAllocation(std::size_t size);
