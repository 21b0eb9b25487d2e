/*
 * Defines the two process-wide tokens that hand-offs identify by address.
 */
#include "kfm_put/put_hand_off.h"

char PUT_PARALLEL_HAND_OFF::s_start = 0;
char PUT_PARALLEL_HAND_OFF::s_end = 0;
