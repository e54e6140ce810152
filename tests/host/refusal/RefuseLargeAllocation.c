/*
 * Preloaded into the host to make one allocation fail, as it would when
 * memory runs out in the middle of a long reply. It counts the process's
 * blocks of KORVANE_LARGE_BYTES or more (256 KiB unless set), taken through
 * malloc, calloc or realloc (operator new takes its blocks through malloc),
 * and refuses the one whose number is KORVANE_REFUSE_LARGE (from 1; none
 * when unset or 0). At exit it writes "<blocks counted> <blocks refused>"
 * to the file KORVANE_LARGE_COUNT_FILE names. Every block it lets through
 * comes from the C library's own allocator, so free works as ever.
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
    countFile = getenv("KORVANE_LARGE_COUNT_FILE");
    configured = 1;
}

/* The host runs one thread; the counters need no lock. */
static int refuse(size_t size) {
    if (!configured)
        configure();
    if (size < largeBytes)
        return 0;
    if (++counted != refuseAt)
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
    char text[64];
    const int length = snprintf(text, sizeof text, "%lu %lu\n", counted, refused);
    const int file = open(countFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0)
        return;
    if (length > 0 && write(file, text, (size_t)length) < 0)
        perror("count file");
    close(file);
}
