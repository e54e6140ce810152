/*
 * Preloaded into the host to make one allocation fail, as it would when
 * memory runs out in the middle of a long reply. It counts the process's
 * blocks of KORVANE_LARGE_BYTES or more (256 KiB unless set), taken through
 * malloc, calloc or realloc (operator new takes its blocks through malloc),
 * and refuses the one whose number is KORVANE_REFUSE_LARGE (from 1; none
 * when unset or 0). KORVANE_LARGE_BYTES=0 counts blocks of any size.
 * KORVANE_MARK_BYTES lists up to four sizes, separated by commas; each
 * size's mark is the number of the first counted block of exactly that
 * size (0 when none came). The host reads a frame of N bytes into a block
 * of N + 1, so a test that sends frames of lengths no other block has
 * learns where the host began to read each. At exit it writes
 * "<blocks counted> <blocks refused>" and the marks in the order of their
 * sizes, separated by blanks, to the file KORVANE_LARGE_COUNT_FILE names.
 * Every block it lets through comes from the C library's own allocator, so
 * free works as ever.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* block, size_t size);

static int configured;
static size_t largeBytes = 256 * 1024;
static unsigned long refuseAt;
#define MAX_MARKS 4
static size_t markBytes[MAX_MARKS];
static unsigned long marked[MAX_MARKS];
static int marks;
static const char* countFile;
static unsigned long counted;
static unsigned long refused;

/* getenv and strtoul take no memory, so this may run inside malloc. */
static void configure(void) {
    const char* bytes = getenv("KORVANE_LARGE_BYTES");
    const char* at = getenv("KORVANE_REFUSE_LARGE");
    if (bytes != NULL)
        largeBytes = strtoul(bytes, NULL, 10);
    if (at != NULL)
        refuseAt = strtoul(at, NULL, 10);
    const char* sizes = getenv("KORVANE_MARK_BYTES");
    while (sizes != NULL && marks < MAX_MARKS) {
        char* end;
        const unsigned long size = strtoul(sizes, &end, 10);
        if (end == sizes)
            break;
        markBytes[marks++] = size;
        sizes = *end == ',' ? end + 1 : NULL;
    }
    countFile = getenv("KORVANE_LARGE_COUNT_FILE");
    configured = 1;
}

/* The host runs one thread; the counters need no lock. */
static int refuse(size_t size) {
    if (!configured)
        configure();
    if (size < largeBytes)
        return 0;
    ++counted;
    for (int i = 0; i < marks; ++i)
        if (marked[i] == 0 && size == markBytes[i])
            marked[i] = counted;
    if (counted != refuseAt)
        return 0;
    ++refused;
    errno = ENOMEM;
    return 1;
}

void* malloc(size_t size) { return refuse(size) ? NULL : __libc_malloc(size); }

void* calloc(size_t count, size_t size) {
    size_t total;
    if (!__builtin_mul_overflow(count, size, &total) && refuse(total))
        return NULL;
    return __libc_calloc(count, size);
}

void* realloc(void* block, size_t size) { return refuse(size) ? NULL : __libc_realloc(block, size); }

__attribute__((destructor)) static void report(void) {
    if (!configured)
        configure();
    if (countFile == NULL)
        return;
    char text[160];
    int length = snprintf(text, sizeof text, "%lu %lu", counted, refused);
    for (int i = 0; i < marks; ++i)
        length += snprintf(text + length, sizeof text - (size_t)length, " %lu", marked[i]);
    length += snprintf(text + length, sizeof text - (size_t)length, "\n");
    const int file = open(countFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0)
        return;
    if (length > 0 && write(file, text, (size_t)length) < 0)
        perror("count file");
    close(file);
}
