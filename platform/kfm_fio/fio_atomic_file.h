#pragma once
// Output files written the safe way, and the check that a user's input file
// is one.
//
// FIO_ATOMIC_FILE writes its bytes to a new temporary file in the target's
// folder; commit() flushes them to disk (fsync), gives the file the target's
// permissions and renames it over the target in one step, then syncs the
// folder. Until then the target is untouched, so a crash, a full disk or an
// exception never leaves a half-written file where a good one was; a file
// never committed is removed by the destructor. An existing target keeps its
// permission bits; a new one gets NEW_FILE_MODE less the process's umask
// (0666: 0644 under the usual umask).
#include <cstddef>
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
    // missing or not writable, or the target is a folder.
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

// Why PATH, which is there, is no file to read: "is a folder" or "is not a
// regular file" (a FIFO, a device, a socket; symbolic links are followed).
// Empty for a regular file and for a path that cannot be looked at (the
// open that follows says why). Readers of the user's files call it before
// opening one, so a folder never reads as an empty file and a FIFO never
// blocks the read.
std::string fio_not_a_regular_file(const std::string& path);
