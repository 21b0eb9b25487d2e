#pragma once
// Hand-offs of work to oneTBB's threads, said so that ThreadSanitizer can
// follow them. oneTBB's scheduler lives in libtbb.so, which is not built
// with ThreadSanitizer: it does not see that a body running on a worker
// comes after the code that started the parallel call, nor that the return
// of the call comes after every body, and it takes the caller's data for
// raced. In a ThreadSanitizer build the objects below tell it; in every
// other build they are empty and do nothing.
//
// Use, around one parallel call:
//     const auto body = [&](int i) {
//         const PUT_PARALLEL_HAND_OFF::BODY hand_off;   // first of all
//         ...
//     };
//     {
//         const PUT_PARALLEL_HAND_OFF hand_off;   // after the body is built
//         oneapi::tbb::parallel_for(first, last, body);
//     }                                          // right after the call
// A body that feeds an item to a parallel_for_each feeder hands it over with
// PUT_PARALLEL_HAND_OFF::feed(item) before feeder.add(item); the body that
// runs it names it: BODY hand_off(item).
//
// The start and end tokens are the same for every parallel call of the
// process (a body's own closure is the caller's data, so a body can read
// nothing before it takes up the start): concurrent parallel calls are
// ordered a little more than they are. Inside one call, bodies are ordered
// only through what they do themselves and through feeding.
#if defined(__SANITIZE_THREAD__)
#define PUT_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PUT_TSAN 1
#endif
#endif

#ifdef PUT_TSAN
#include <sanitizer/tsan_interface.h>
// Everything this thread did so far goes to whoever acquires the token next.
#define PUT_HAND_OFF_RELEASE(token) __tsan_release(const_cast<void*>(static_cast<const void*>(token)))
// This thread takes up everything released to the token so far.
#define PUT_HAND_OFF_ACQUIRE(token) __tsan_acquire(const_cast<void*>(static_cast<const void*>(token)))
#else
#define PUT_HAND_OFF_RELEASE(token) static_cast<void>(token)
#define PUT_HAND_OFF_ACQUIRE(token) static_cast<void>(token)
#endif

class PUT_PARALLEL_HAND_OFF {
public:
    // The caller's work so far goes to the bodies.
    PUT_PARALLEL_HAND_OFF() { PUT_HAND_OFF_RELEASE(&s_start); }
    // The caller takes up the work of the bodies.
    ~PUT_PARALLEL_HAND_OFF() { PUT_HAND_OFF_ACQUIRE(&s_end); }
    PUT_PARALLEL_HAND_OFF(const PUT_PARALLEL_HAND_OFF&) = delete;
    PUT_PARALLEL_HAND_OFF& operator=(const PUT_PARALLEL_HAND_OFF&) = delete;

    // The feeding body's work so far goes to the body that runs item.
    static void feed(const void* item) { PUT_HAND_OFF_RELEASE(item); }
    // The body that runs item takes up the feeders' work: for an item whose
    // token the body finds through the caller's data, after its BODY has
    // taken up the caller's work.
    static void take_fed(const void* item) { PUT_HAND_OFF_ACQUIRE(item); }

    // One run of a body: takes up the caller's work (and the feeder's, for a
    // fed item) and, however the body ends, hands its work back.
    class BODY {
    public:
        explicit BODY(const void* item = nullptr)
        {
            PUT_HAND_OFF_ACQUIRE(&s_start);
            if (item != nullptr) PUT_HAND_OFF_ACQUIRE(item);
        }
        ~BODY() { PUT_HAND_OFF_RELEASE(&s_end); }
        BODY(const BODY&) = delete;
        BODY& operator=(const BODY&) = delete;
    };

private:
    static char s_start;
    static char s_end;
};
