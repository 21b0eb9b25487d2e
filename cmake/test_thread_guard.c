/* Preloaded into a test program that runs only the tests listed as
 * single-threaded (cmake/targets.cmake): the first thread any of them
 * starts stops the program, so that the list, which the thread-sanitizer
 * pass leaves out, cannot keep a test that has come to run work on other
 * threads. gtest's last "[ RUN ]" line names the test.
 *
 * With VELTRIM_THREAD_GUARD_MARK set to a file's path, a thread start only
 * appends a line to that file and goes on (scripts/single_threaded_tests
 * uses this to find which tests start none). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef int (*veltrim_pthread_create_fn)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

static void veltrim_guard_write(int fd, const char* text)
{
  size_t left = strlen(text);
  while (left > 0) {
    ssize_t n = write(fd, text, left);
    if (n <= 0)
      return;
    text += n;
    left -= (size_t)n;
  }
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg)
{
  static veltrim_pthread_create_fn real;
  if (!real) {
    real = (veltrim_pthread_create_fn)dlsym(RTLD_NEXT, "pthread_create");
    if (!real)
      abort();
  }
  const char* mark = getenv("VELTRIM_THREAD_GUARD_MARK");
  if (mark && *mark) {
    int fd = open(mark, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
      veltrim_guard_write(fd, "thread\n");
      close(fd);
    }
    return real(thread, attr, start, arg);
  }
  veltrim_guard_write(2, "\ntest thread guard: a test listed as single-threaded started a thread; "
                         "take it off the program's .single_threaded list "
                         "(scripts/single_threaded_tests writes the list anew)\n");
  fflush(NULL); /* gtest's "[ RUN ]" line names the test */
  _exit(70);
}
