/* The least a rename run can cost, for comparison with barrowquint and bench/bare_rename.py:
 * bare_rename FOLDER DATABASE reads the database as the script does, lists the folder, then spends
 * four system calls on each image: open it beside the folder's descriptor, read its game code,
 * close it, rename it without replacing anything. Listing (getdents) is shared by many images.
 * No log, lists, sorting, width conversion or checks beyond what keeps it from harm. */

#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* Where the GBA header keeps its four-character game code. */
enum { kCodeOffset = 0xAC, kCodeBytes = 4 };
/* The database's columns: code, title, ..., machine. */
enum { kCodeColumn = 0, kTitleColumn = 1, kMachineColumn = 7 };

struct Text {
    const char* bytes;
    size_t size;
};

/* Codes to titles, open addressing; both point into the decoded database. */
struct Titles {
    struct Text* codes;
    struct Text* titles;
    size_t mask;
};

/* The names the folder held before any was renamed, one after another, each ended by a zero. */
struct Listing {
    char* names;
    size_t size;
    size_t capacity;
};

static uint64_t hashText(struct Text text)
{
    uint64_t hash = 1469598103934665603u; /* FNV-1a */
    for (size_t i = 0; i < text.size; ++i) hash = (hash ^ (unsigned char)text.bytes[i]) * 1099511628211u;
    return hash;
}

static int sameText(struct Text a, struct Text b)
{
    return a.size == b.size && memcmp(a.bytes, b.bytes, a.size) == 0;
}

/* The slot holding CODE, or the empty one where it belongs. */
static size_t slotOf(const struct Titles* titles, struct Text code)
{
    size_t slot = hashText(code) & titles->mask;
    while (titles->codes[slot].bytes != NULL && !sameText(titles->codes[slot], code)) slot = (slot + 1) & titles->mask;
    return slot;
}

static const struct Text* findTitle(const struct Titles* titles, struct Text code)
{
    const size_t slot = slotOf(titles, code);
    return titles->codes[slot].bytes != NULL ? &titles->titles[slot] : NULL;
}

static int readWhole(const char* path, char** bytes, size_t* size)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat status;
    char* buffer = NULL;
    size_t done = 0;
    if (fstat(fd, &status) == 0 && (buffer = malloc((size_t)status.st_size + 1)) != NULL) {
        ssize_t got = 1;
        while (done < (size_t)status.st_size && (got = read(fd, buffer + done, (size_t)status.st_size - done)) > 0)
            done += (size_t)got;
        if (got < 0) {
            free(buffer);
            buffer = NULL;
        }
    }
    close(fd);
    if (buffer == NULL) return -1;
    *bytes = buffer;
    *size = done;
    return 0;
}

/* The script reads the database as CP932 and names files in UTF-8: so does this. */
static int decodeCp932(const char* in, size_t inSize, char** out, size_t* outSize)
{
    const iconv_t converter = iconv_open("UTF-8", "CP932");
    if (converter == (iconv_t)-1) return -1;
    const size_t capacity = inSize * 3 + 1; /* no CP932 byte or pair takes more than three UTF-8 bytes */
    char* buffer = malloc(capacity);
    char* from = (char*)in;
    char* to = buffer;
    size_t left = inSize, room = capacity;
    const int failed = buffer == NULL || iconv(converter, &from, &left, &to, &room) == (size_t)-1;
    iconv_close(converter);
    if (failed) {
        free(buffer);
        return -1;
    }
    *out = buffer;
    *outSize = (size_t)(to - buffer);
    return 0;
}

/* A line's first columns up to and including the machine's; fewer when the line has fewer. */
static size_t splitColumns(struct Text line, struct Text* columns)
{
    size_t count = 0, start = 0;
    for (size_t i = 0; i <= line.size && count <= kMachineColumn; ++i) {
        if (i < line.size && line.bytes[i] != ',') continue;
        columns[count++] = (struct Text){line.bytes + start, i - start};
        start = i + 1;
    }
    /* A line with a column past the machine's is as good as one that ends there. */
    return count;
}

/* The first title of each GBA code wins, as with the script's setdefault. */
static void addLine(struct Titles* titles, struct Text line)
{
    struct Text columns[kMachineColumn + 1];
    if (line.size == 0 || line.bytes[0] == ';') return;
    if (splitColumns(line, columns) <= kMachineColumn) return;
    if (!sameText(columns[kMachineColumn], (struct Text){"GBA", 3})) return;
    const size_t slot = slotOf(titles, columns[kCodeColumn]);
    if (titles->codes[slot].bytes != NULL) return;
    titles->codes[slot] = columns[kCodeColumn];
    titles->titles[slot] = columns[kTitleColumn];
}

/* Lines end at "\r\n", "\n" or "\r", as Python's reader splits them with newline="". */
static size_t lineEnd(const char* text, size_t size, size_t at)
{
    while (at < size && text[at] != '\n' && text[at] != '\r') ++at;
    return at;
}

static size_t nextLine(const char* text, size_t size, size_t end)
{
    if (end < size && text[end] == '\r' && end + 1 < size && text[end + 1] == '\n') return end + 2;
    return end < size ? end + 1 : end;
}

static int loadTitles(const char* path, struct Titles* titles, char** text)
{
    char* raw;
    size_t rawSize, size, lines = 1;
    if (readWhole(path, &raw, &rawSize) != 0) return -1;
    const int decoded = decodeCp932(raw, rawSize, text, &size);
    free(raw);
    if (decoded != 0) return -1;
    for (size_t i = 0; i < size; ++i) lines += (*text)[i] == '\n' || (*text)[i] == '\r';
    size_t slots = 16;
    while (slots < lines * 2) slots *= 2; /* at most half full */
    titles->codes = calloc(slots, sizeof *titles->codes);
    titles->titles = calloc(slots, sizeof *titles->titles);
    titles->mask = slots - 1;
    if (titles->codes == NULL || titles->titles == NULL) return -1;
    for (size_t at = 0; at < size;) {
        const size_t end = lineEnd(*text, size, at);
        addLine(titles, (struct Text){*text + at, end - at});
        at = nextLine(*text, size, end);
    }
    return 0;
}

static int appendName(struct Listing* listing, const char* name)
{
    const size_t length = strlen(name) + 1;
    if (listing->size + length > listing->capacity) {
        const size_t capacity = (listing->capacity + length) * 2;
        char* grown = realloc(listing->names, capacity);
        if (grown == NULL) return -1;
        listing->names = grown;
        listing->capacity = capacity;
    }
    memcpy(listing->names + listing->size, name, length);
    listing->size += length;
    return 0;
}

/* The whole listing first: renaming while the folder is read could show a renamed file again. */
static int listFolder(DIR* folder, struct Listing* listing)
{
    struct dirent* entry;
    errno = 0;
    while ((entry = readdir(folder)) != NULL) {
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
        if (appendName(listing, entry->d_name) != 0) return -1;
    }
    return errno == 0 ? 0 : -1;
}

/* As the script takes it: after the last dot, or the whole name when there is none. */
static const char* extensionOf(const char* name)
{
    const char* dot = strrchr(name, '.');
    return dot != NULL ? dot + 1 : name;
}

static int isGbaExtension(const char* extension)
{
    return strlen(extension) == 3 && (extension[0] | 0x20) == 'g' && (extension[1] | 0x20) == 'b' &&
           (extension[2] | 0x20) == 'a';
}

/* The code as the script decodes it: up to the first zero, each byte past ASCII a U+FFFD. */
static struct Text codeText(const unsigned char* bytes, size_t size, char* out)
{
    size_t length = 0;
    for (size_t i = 0; i < size && bytes[i] != 0; ++i) {
        if (bytes[i] < 0x80) {
            out[length++] = (char)bytes[i];
        } else {
            memcpy(out + length, "\xEF\xBF\xBD", 3);
            length += 3;
        }
    }
    return (struct Text){out, length};
}

/* 1 when the image was renamed, 0 when it was left, -1 when a call failed. */
static int renameImage(int folder, const char* name, const struct Titles* titles)
{
    const char* extension = extensionOf(name);
    if (!isGbaExtension(extension)) return 0;
    const int fd = openat(folder, name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    unsigned char bytes[kCodeBytes];
    const ssize_t got = pread(fd, bytes, sizeof bytes, kCodeOffset);
    close(fd);
    if (got < 0) return -1;
    char code[kCodeBytes * 3];
    const struct Text* title = findTitle(titles, codeText(bytes, (size_t)got, code));
    if (title == NULL) return 0;
    /* A slash would lead the new name out of the folder, and the name must fit the file system. */
    char target[NAME_MAX + 1];
    if (memchr(title->bytes, '/', title->size) != NULL) return 0;
    const int length = snprintf(target, sizeof target, "%.*s.%s", (int)title->size, title->bytes, extension);
    if (length < 0 || (size_t)length >= sizeof target) return 0;
    if (renameat2(folder, name, folder, target, RENAME_NOREPLACE) == 0) return 1;
    return errno == EEXIST ? 0 : -1;
}

/* Renames every image of the listing; 0 when all calls succeeded, 1 when any failed. */
static int renameAll(DIR* folder, const struct Listing* listing, const struct Titles* titles)
{
    size_t failed = 0;
    for (size_t at = 0; at < listing->size; at += strlen(listing->names + at) + 1)
        failed += renameImage(dirfd(folder), listing->names + at, titles) < 0;
    if (failed > 0) fprintf(stderr, "bare_rename: %zu images could not be read or renamed\n", failed);
    return failed > 0;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: bare_rename FOLDER DATABASE\n");
        return 2;
    }
    struct Titles titles = {NULL, NULL, 0};
    struct Listing listing = {NULL, 0, 0};
    char* text = NULL;
    DIR* folder = NULL;
    int status = 1;
    if (loadTitles(argv[2], &titles, &text) != 0) fprintf(stderr, "bare_rename: cannot read %s\n", argv[2]);
    else if ((folder = opendir(argv[1])) == NULL || listFolder(folder, &listing) != 0)
        fprintf(stderr, "bare_rename: cannot list %s\n", argv[1]);
    else status = renameAll(folder, &listing, &titles);
    if (folder != NULL) closedir(folder);
    free(listing.names);
    free(titles.codes);
    free(titles.titles);
    free(text);
    return status;
}
