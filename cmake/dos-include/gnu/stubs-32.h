/* Empty: the DOS build reaches the C library's headers for declarations only. */
