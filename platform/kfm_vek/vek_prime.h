#pragma once
// Bucket counts of the chained hash tables. Every result is a prime.

// The smallest prime at or above n (2 for n <= 2). Arguments above the
// largest 32-bit prime give that prime.
unsigned int vek_hash_lite_get_next_prime(unsigned int n);

// The bucket count a lite table grows to from n buckets: the next prime at
// or above one and a half times n.
unsigned int vek_hash_lite_50_percent_increase_size(unsigned int n);

// The same step for the older doubly linked table.
unsigned int vek_hash_50_percent_increase_size(unsigned int n);
