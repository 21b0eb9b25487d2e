#pragma once
// Output files written the safe way, and the check that a user's input file
// is one.
//
// FIO_ATOMIC_FILE writes its bytes to a new temporary file in the target's
// folder; commit() gives the file the target's permission bits as they are
// then, flushes it to disk (fsync), renames it over the target in one step
// (unless the name has meanwhile become something else) and syncs the
// folder. Until then the target is
// untouched, so a crash, a full disk or an exception never leaves a
// half-written file where a good one was; a file never committed is removed
// by the destructor.
//
// What stands at the name decides what is written:
// - nothing, or a regular file: the name itself is replaced;
// - a symbolic link: the chain is resolved (the system's own cap on links
//   bounds it) and the regular file at its end is replaced the same way; the
//   link stays. A link to nothing is refused ("it is a symbolic link to a
//   missing file"): the writer never creates a file where a link points;
// - a folder ("it is a folder"), a FIFO, a device or a socket ("it is not a
//   regular file"), directly or at the end of a link: refused, never
//   replaced.
// The temporary file has the target's permission bits from its creation (a
// new file: NEW_FILE_MODE less the process's umask, 0666: 0644 under the
// usual umask), so no copy of the bytes is ever readable by more users than
// the target. The temporary's name holds the writer's process id, and the
// writer holds a lock on it while it lives; a temporary of the same name
// and owner left by a killed process (its process gone and its lock free)
// is removed at the next open() of that name. A live writer's temporary is never
// touched.
#include <cstddef>
#include <cstdio>
#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <sys/types.h>

class FIO_ATOMIC_FILE {
public:
    explicit FIO_ATOMIC_FILE(std::string path, mode_t new_file_mode = 0666);
    ~FIO_ATOMIC_FILE();
    FIO_ATOMIC_FILE(const FIO_ATOMIC_FILE&) = delete;
    FIO_ATOMIC_FILE& operator=(const FIO_ATOMIC_FILE&) = delete;

    // Creates the temporary file. False (with error()) when the folder is
    // missing or not writable, or the name is refused (see above).
    bool open();
    bool is_open() const { return m_fd >= 0; }
    // Appends bytes; false (with error()) on a write failure such as a full
    // disk. Later writes and the commit then fail as well.
    bool write(std::string_view bytes);
    // A stream over the temporary file (open() first). A failed write sets
    // its badbit and error().
    std::ostream& stream();
    // Flushes, syncs and renames into place. False (with error()) when any
    // step or an earlier write failed; the target is then unchanged.
    bool commit();
    // Removes the temporary file; the target is unchanged.
    void discard();

    const std::string& path() const { return m_path; }
    // "Can't write PATH: REASON" of the first failure, empty when none, and
    // the REASON alone.
    const std::string& error() const { return m_error; }
    const std::string& reason() const { return m_reason; }

private:
    class BUFFER;
    bool fail(const std::string& reason);

    std::string m_path;
    std::string m_target; // the file replaced: m_path or where its link leads
    std::string m_temporary;
    mode_t m_new_file_mode;
    int m_fd = -1;
    std::string m_error;
    std::string m_reason;
    std::unique_ptr<BUFFER> m_buffer;
    std::unique_ptr<std::ostream> m_stream;
};

// The whole of BYTES to PATH through FIO_ATOMIC_FILE; false with *ERROR set
// ("Can't write PATH: REASON") on failure.
bool fio_write_file_atomically(const std::string& path, std::string_view bytes, std::string* error,
                               mode_t new_file_mode = 0666);

// What WRITE puts on the stream, to PATH through FIO_ATOMIC_FILE (WRITE is
// not called when the file cannot be opened); false with *ERROR set as
// above. An exception from WRITE leaves PATH untouched.
bool fio_write_stream_atomically(const std::string& path, const std::function<void(std::ostream&)>& write,
                                 std::string* error, mode_t new_file_mode = 0666);

// Why PATH, which is there, is no file to read: "is a folder" or "is not a
// regular file" (a FIFO, a device, a socket; symbolic links are followed).
// Empty for a regular file and for a path that cannot be looked at (the
// open that follows says why). Readers of the user's files call it before
// opening one, so a folder never reads as an empty file and a FIFO never
// blocks the read.
std::string fio_not_a_regular_file(const std::string& path);

// Reads a file an earlier run saved, with READ (which returns false with
// *error set for a damaged text). False when there is no file at PATH;
// otherwise true, with ERROR empty when READ took the file and otherwise
// saying why not: "it is a folder", "it is not a regular file", "it can't
// be opened" or "it is damaged: " and READ's reason.
bool fio_read_saved_file(const std::string& path, const std::function<bool(std::istream&, std::string*)>& read,
                         std::string& error);

// Why FIO_ATOMIC_FILE would refuse to write PATH, for a caller that wants to
// say so before doing the work: the reason open() gives ("it is a folder",
// "it is not a regular file", "it is a symbolic link to a missing file", or
// the system's reason why the name or its link cannot be looked at). Empty
// when the writer would go ahead (a regular file, a link to one, a name not
// there yet); the folder's permissions are left to open().
std::string fio_not_a_file_to_write(const std::string& path);

// Tests only: a function called at each step of a save ("created", "wrote",
// "synced", "closed", "renamed"), so that a test can stop the process at a
// known point. Null (the default) calls nothing.
using FIO_ATOMIC_STEP_HOOK = void (*)(const char* step);
void fio_atomic_file_set_step_hook(FIO_ATOMIC_STEP_HOOK hook);

// A stdio stream for a dump file: its bytes are kept in memory and fclose
// writes the whole file through the atomic writer, answering EOF when it
// cannot. Appending starts from the file's current bytes. Null when the
// name holds something other than a regular file (a folder, a FIFO; a
// symbolic link is followed) or the file to append to cannot be read.
std::FILE* fio_fopen_atomically(const std::string& path, bool append, mode_t new_file_mode = 0666);
